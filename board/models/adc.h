// ADC1 and ADC2 register block: single conversions started by software
// (REG_GO), the result with its channel, the end-of-conversion flag (cleared
// by reading the result), the overwrite flag and the interrupt when enabled.
// The converter clock is ADC_CLK from the clock controller (REG_CLKS = 1) or
// HCLK / 2^REG_DIVCLK (REG_CLKS = 0); a conversion takes 28 of its periods.
// Not modelled: ADC2's conversions, continuous and channel-switching modes
// (REG_SAMPLE, REG_CHCH, DELAY_GO), the window comparator, the temperature
// sensor's and the reference's levels (they read 0), the external reference.
#pragma once
#include <cstdint>
#include <functional>

#include "core/access_log.h"
#include "core/clock.h"
#include "core/device.h"
#include "core/irq_line.h"
#include "core/registers.h"

namespace board {

class Adc : public Device {
 public:
  static constexpr unsigned kConversionClocks = 28;
  static constexpr uint32_t kMaxCode = 4095;

  struct Wiring {
    std::function<uint64_t()> adc_clk_hz;  // ADC_CLK of the clock controller, 0 while off
    std::function<uint64_t()> hclk_hz;
    std::function<uint32_t(int channel)> input;  // the code a channel's level converts to
  };
  Adc(Clock& clock, Wiring wiring, AccessLog& log);
  std::string Name() const override { return "ADC"; }
  std::vector<RegisterName> RegisterNames() const override { return regs_.Names(); }
  uint32_t Read(uint32_t offset, unsigned size) override;
  void Write(uint32_t offset, uint32_t value, unsigned size) override;
  void Reset() override;

  Line& Irq() { return irq_; }
  // Length of one conversion with the clock as set now; 0 when the converter has no clock.
  SimTime ConversionTime() const;
  unsigned Conversions() const { return conversions_; }

 private:
  void Start();
  void Finish();
  void UpdateIrq();

  Clock& clock_;
  Wiring wiring_;
  AccessLog& log_;
  RegisterFile regs_;
  Line irq_;
  Clock::EventId conversion_ = Clock::kNoEvent;
  unsigned conversions_ = 0;
};

}  // namespace board
