// Clock controller: oscillators (HSE, HSE2 with start-up times and faults),
// the CPU PLL, the CPU clock path and the peripheral clock gates and
// dividers. A stage whose source is not running (the HSE without its
// crystal, the PLL before it locks) gives no clock, as on the chip: firmware
// that switches the CPU to it is reported (the chip would stop). Not
// modelled: the USB PLL and CAN clocks.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "core/access_log.h"
#include "core/clock.h"
#include "core/device.h"
#include "core/faults.h"
#include "core/registers.h"

namespace board {

class RstClk : public Device {
 public:
  static constexpr uint64_t kHsiHz = 8'000'000;
  static constexpr uint64_t kHseHz = 16'000'000;
  static constexpr uint64_t kHse2Hz = 25'000'000;
  static constexpr SimTime kHseStartup = Millis(1);
  static constexpr SimTime kPllLock = Micros(100);

  RstClk(Clock& clock, const FaultSet& faults, AccessLog& log);
  std::string Name() const override { return "RST_CLK"; }
  std::vector<RegisterName> RegisterNames() const override { return regs_.Names(); }
  uint32_t Read(uint32_t offset, unsigned size) override;
  void Write(uint32_t offset, uint32_t value, unsigned size) override;
  void Reset() override;
  // A crystal or PLL fault taken back: a stage that is switched on starts now.
  void FaultsChanged() override;

  uint64_t HclkHz() const;
  uint32_t PerClock() const { return per_clock_; }
  uint32_t EthClock() const { return eth_clock_; }
  // Where the two are kept, for the bus's clock gates (read at every access).
  const uint32_t& PerClockRegister() const { return per_clock_; }
  const uint32_t& EthClockRegister() const { return eth_clock_; }
  // Clock of TIMER1..4 (n = 1..4) after its divider, 0 while disabled.
  uint64_t TimerClockHz(int n) const;
  uint64_t UartClockHz(int n) const;
  uint64_t SspClockHz(int n) const;
  // ADC_CLK: ADC_C1 (CPU_C1 or CPU_C2; the USB clocks give 0), ADC_C2 (LSE,
  // LSI, ADC_C1 or HSI), ADC_C3 = ADC_C2 / 2^(ADC_C3_SEL - 7) from 8 up; 0 while ADC_CLK_EN is off.
  uint64_t AdcClockHz() const;
  bool HseRunning() const { return hse_ready_; }
  bool Hse2Running() const { return hse2_ready_; }
  // Called after any change of a derived clock frequency.
  void OnClockChange(std::function<void()> cb) { listeners_.push_back(std::move(cb)); }

 private:
  enum : uint32_t {
    kClockStatus = 0x00, kPllControl = 0x04, kHsControl = 0x08, kCpuClock = 0x0C, kUsbClock = 0x10,
    kAdcMcoClock = 0x14, kRtcClock = 0x18, kPerClock = 0x1C, kCanClock = 0x20, kTimClock = 0x24,
    kUartClock = 0x28, kSspClock = 0x2C, kEthClock = 0x30
  };
  static const RegSpec kRegs[];
  uint64_t C1Hz() const;
  uint64_t SelectedHclkHz() const;  // 0: the CPU's source is not running
  uint64_t PllHz() const;
  void Changed();
  void Update(uint32_t old_hs, uint32_t old_pll);
  void Ready(bool& flag, bool ready);
  void Start(bool& ready, Clock::EventId& event, SimTime delay);

  Clock& clock_;
  const FaultSet& faults_;
  AccessLog& log_;
  RegisterFile regs_;
  const uint32_t& per_clock_;  // read at every bus access (clock gates)
  const uint32_t& eth_clock_;
  bool hse_ready_ = false, hse2_ready_ = false, pll_ready_ = false;
  Clock::EventId hse_event_ = Clock::kNoEvent, hse2_event_ = Clock::kNoEvent, pll_event_ = Clock::kNoEvent;
  std::vector<std::function<void()>> listeners_;
};

}  // namespace board
