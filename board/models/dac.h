// DAC0 and DAC1: 12-bit output values, each data register carrying its own
// converter in the low field and the other in the high field. An output is
// 0 mV while its converter is off or unclocked. Scale: one code is 0.706 mV
// (the board's reference), so the analog loop-back hands the ADC the very
// code the DAC holds. Not modelled: settling time, the external reference,
// DAC1's pin.
#pragma once
#include <cstdint>
#include <functional>

#include "core/access_log.h"
#include "core/device.h"
#include "core/registers.h"

namespace board {

class Dac : public Device {
 public:
  static constexpr double kMillivoltsPerCode = 0.706;

  Dac(std::function<bool()> clocked, AccessLog& log);
  std::string Name() const override { return "DAC"; }
  std::vector<RegisterName> RegisterNames() const override { return regs_.Names(); }
  uint32_t Read(uint32_t offset, unsigned size) override;
  void Write(uint32_t offset, uint32_t value, unsigned size) override;
  void Reset() override;

  // The code converter n (0, 1) puts out: 0 while it is off.
  uint32_t OutputCode(int n) const;
  double OutputMillivolts(int n) const { return OutputCode(n) * kMillivoltsPerCode; }

 private:
  std::function<bool()> clocked_;
  RegisterFile regs_;
  uint32_t value_[2] = {0, 0};
};

}  // namespace board
