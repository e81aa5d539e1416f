/*
 * Models software-started conversions as a register file plus one timed clock event. Writing CFG1
 * with the on and go bits set schedules the event; when it fires, Finish samples the input, stores
 * the result and raises the flags, and reading the result clears the end flag. Every path that
 * changes the status ends in UpdateIrq, which derives the interrupt line from flags and enables.
 */
#include "adc.h"

namespace board {

namespace {
enum : uint32_t {
  kCfg1 = 0x00, kCfg2 = 0x04, kHigh1 = 0x08, kHigh2 = 0x0C, kLow1 = 0x10, kLow2 = 0x14, kResult1 = 0x18,
  kResult2 = 0x1C, kStatus1 = 0x20, kStatus2 = 0x24, kChsel1 = 0x28, kChsel2 = 0x2C
};
enum : uint32_t {
  kAdon = 1u << 0, kGo = 1u << 1, kClks = 1u << 2, kChsPos = 4, kChsMask = 0x1Fu, kDivPos = 12, kSelTs = 1u << 19,
  kSelVref = 1u << 20
};
enum : uint32_t { kOverwrite = 1u << 0, kAwoif = 1u << 1, kEocif = 1u << 2, kAwoifIe = 1u << 3, kEocifIe = 1u << 4 };
// The flags are the converter's: written 0 they clear (OVERWRITE, AWOIF); EOCIF clears when the result is read.
constexpr RegSpec kRegs[] = {
    {kCfg1, "ADC1_CFG", 0, 0xFFFFFFFF, RegAccess::kRW},
    {kCfg2, "ADC2_CFG", 0, 0xFFFFFFFF, RegAccess::kRW},
    {kHigh1, "ADC1_H_LEVEL", 0, 0xFFF, RegAccess::kRW},
    {kHigh2, "ADC2_H_LEVEL", 0, 0xFFF, RegAccess::kRW},
    {kLow1, "ADC1_L_LEVEL", 0, 0xFFF, RegAccess::kRW},
    {kLow2, "ADC2_L_LEVEL", 0, 0xFFF, RegAccess::kRW},
    {kResult1, "ADC1_RESULT", 0, 0, RegAccess::kRO},
    {kResult2, "ADC2_RESULT", 0, 0, RegAccess::kRO},
    {kStatus1, "ADC1_STATUS", 0, kOverwrite | kAwoif | kAwoifIe | kEocifIe, RegAccess::kRW, kEocif},
    {kStatus2, "ADC2_STATUS", 0, kOverwrite | kAwoif | kAwoifIe | kEocifIe, RegAccess::kRW, kEocif},
    {kChsel1, "ADC1_CHSEL", 0, 0xFFFFFFFF, RegAccess::kRW},
    {kChsel2, "ADC2_CHSEL", 0, 0xFFFFFFFF, RegAccess::kRW},
};
constexpr int kTempSensorChannel = 31, kVrefChannel = 30;
}  // namespace

Adc::Adc(Clock& clock, Wiring wiring, AccessLog& log)
    : clock_(clock), wiring_(std::move(wiring)), log_(log), regs_("ADC", kRegs, log) {
  Reset();
}

// Cancelling first keeps an old conversion from finishing into the reset registers. The conversion
// count carries on across resets.
void Adc::Reset() {
  clock_.Cancel(conversion_);
  regs_.Reset();
  UpdateIrq();
}

SimTime Adc::ConversionTime() const {
  const uint32_t cfg = regs_.Raw(kCfg1);
  // The divider applies to HCLK only: 96 MHz with a field of 3 gives 12 MHz, so 28 periods last
  // about 2.33 us.
  const uint64_t hz = (cfg & kClks) ? wiring_.adc_clk_hz() : wiring_.hclk_hz() >> ((cfg >> kDivPos) & 0xFu);
  return hz ? kConversionClocks * PeriodOf(hz) : 0;
}

uint32_t Adc::Read(uint32_t offset, unsigned) {
  const uint32_t v = regs_.Read(offset);
  if (offset == kResult1) {
    regs_.Raw(kStatus1) &= ~kEocif;
    UpdateIrq();
  }
  return v;
}

void Adc::Write(uint32_t offset, uint32_t value, unsigned) {
  // Taken before the write, as the merge below needs the flags as they were.
  const uint32_t old_status = regs_.Raw(kStatus1);
  if (!regs_.Write(offset, value)) return;
  if (offset == kStatus1) {
    // A 1 written to a flag keeps it, a 0 clears it; EOCIF is left to the result read.
    uint32_t& s = regs_.Raw(kStatus1);
    // ANDing with the old status means software cannot set a flag: with both flags set, writing 1
    // keeps OVERWRITE and clears AWOIF.
    s = (s & ~(kOverwrite | kAwoif | kEocif)) | (old_status & value & (kOverwrite | kAwoif)) | (old_status & kEocif);
    UpdateIrq();
  } else if (offset == kCfg1) {
    const uint32_t cfg = regs_.Raw(kCfg1);
    // Switching off abandons a running conversion without a result or a flag.
    if (!(cfg & kAdon)) {
      clock_.Cancel(conversion_);
      regs_.Raw(kCfg1) &= ~kGo;
    } else if ((cfg & kGo) && conversion_ == Clock::kNoEvent) {
      // A go written during a conversion does not restart it.
      Start();
    }
  }
}

void Adc::Start() {
  const SimTime t = ConversionTime();
  if (!t) {
    log_.Report(AccessIssue::FirmwareError, "ADC conversion started while the converter has no clock");
    regs_.Raw(kCfg1) &= ~kGo;
    return;
  }
  // The length is fixed here; later clock changes do not move the end.
  conversion_ = clock_.After(t, [this] { Finish(); });
}

void Adc::Finish() {
  conversion_ = Clock::kNoEvent;
  uint32_t& cfg = regs_.Raw(kCfg1);
  cfg &= ~kGo;
  // Read at the end of the conversion, so a channel changed meanwhile takes effect. The
  // temperature sensor wins if both select bits are set.
  const int channel = (cfg & kSelTs) ? kTempSensorChannel
                      : (cfg & kSelVref) ? kVrefChannel
                                         : static_cast<int>((cfg >> kChsPos) & kChsMask);
  uint32_t code = channel == kTempSensorChannel || channel == kVrefChannel ? 0 : wiring_.input(channel);
  // The limit also keeps the code out of the channel field: channel 3 with code 2000 gives
  // 0x000307D0.
  if (code > kMaxCode) code = kMaxCode;
  regs_.Raw(kResult1) = code | (static_cast<uint32_t>(channel) << 16);
  uint32_t& status = regs_.Raw(kStatus1);
  // Has to come before EOCIF is set: a flag still standing means the last result was never read.
  if (status & kEocif) status |= kOverwrite;
  status |= kEocif;
  conversions_++;
  UpdateIrq();
}

void Adc::UpdateIrq() {
  const uint32_t s = regs_.Raw(kStatus1);
  irq_.Set(((s & kEocif) && (s & kEocifIe)) || ((s & kAwoif) && (s & kAwoifIe)));
}

}  // namespace board
