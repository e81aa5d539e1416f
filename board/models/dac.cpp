/*
 * Both data registers are views of one pair of 12-bit values, so the latest write to either
 * register sets both outputs.
 */
#include "dac.h"

namespace board {

namespace {
enum : uint32_t { kCfg = 0x00, kData1 = 0x04, kData2 = 0x08 };
enum : uint32_t { kOnDac0 = 1u << 2, kOnDac1 = 1u << 3 };
constexpr RegSpec kRegs[] = {
    {kCfg, "DAC_CFG", 0, 0x1F, RegAccess::kRW},
    {kData1, "DAC1_DATA", 0, 0x0FFF0FFF, RegAccess::kRW},
    {kData2, "DAC2_DATA", 0, 0x0FFF0FFF, RegAccess::kRW},
};
}  // namespace

Dac::Dac(std::function<bool()> clocked, AccessLog& log) : clocked_(std::move(clocked)), regs_("DAC", kRegs, log) {
  Reset();
}

void Dac::Reset() {
  regs_.Reset();
  value_[0] = value_[1] = 0;
}

uint32_t Dac::Read(uint32_t offset, unsigned) {
  // Built from value_, because a write through the other data register leaves the copy in regs_
  // behind.
  if (offset == kData1) return value_[0] | (value_[1] << 16);
  if (offset == kData2) return value_[1] | (value_[0] << 16);
  return regs_.Read(offset);
}

void Dac::Write(uint32_t offset, uint32_t value, unsigned) {
  if (!regs_.Write(offset, value)) return;
  // Each data register holds its own converter low and the other one high.
  if (offset == kData1) {
    // Writing 0x01230456 here gives 0x456 and 0x123; DAC2_DATA then reads 0x04560123.
    value_[0] = value & 0xFFF;
    value_[1] = (value >> 16) & 0xFFF;
  } else if (offset == kData2) {
    value_[1] = value & 0xFFF;
    value_[0] = (value >> 16) & 0xFFF;
  }
}

uint32_t Dac::OutputCode(int n) const {
  const uint32_t on = n == 0 ? kOnDac0 : kOnDac1;
  // The value outlasts switching off and comes back with the enable bit and the clock.
  return (regs_.Raw(kCfg) & on) && clocked_() ? value_[n & 1] : 0;
}

}  // namespace board
