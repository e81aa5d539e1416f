#include "rst_clk.h"

#include "core/bus.h"

namespace board {

namespace {
enum : uint32_t {
  kClockStatus = 0x00, kPllControl = 0x04, kHsControl = 0x08, kCpuClock = 0x0C, kUsbClock = 0x10,
  kAdcMcoClock = 0x14, kRtcClock = 0x18, kPerClock = 0x1C, kCanClock = 0x20, kTimClock = 0x24,
  kUartClock = 0x28, kSspClock = 0x2C, kEthClock = 0x30
};
constexpr uint32_t kResetPerClock = (1u << 4) | (1u << 27);  // RST_CLK and BKP
}  // namespace

RstClk::RstClk(Clock& clock, const FaultSet& faults, AccessLog& log) : clock_(clock), faults_(faults), log_(log) {
  Reset();
}

void RstClk::Reset() {
  clock_.Cancel(hse_event_);
  clock_.Cancel(hse2_event_);
  clock_.Cancel(pll_event_);
  pll_control_ = hs_control_ = cpu_clock_ = usb_clock_ = adc_mco_clock_ = rtc_clock_ = 0;
  can_clock_ = tim_clock_ = uart_clock_ = ssp_clock_ = eth_clock_ = 0;
  per_clock_ = kResetPerClock;
  hse_ready_ = hse2_ready_ = pll_ready_ = false;
  Changed();
}

uint64_t RstClk::C1Hz() const {
  const uint64_t hse = hse_ready_ ? kHseHz : kHsiHz;
  switch (cpu_clock_ & 3u) {
    case 0: return kHsiHz;
    case 1: return kHsiHz / 2;
    case 2: return hse;
    default: return hse / 2;
  }
}

uint64_t RstClk::PllHz() const {
  const uint64_t in = C1Hz();
  if (!pll_ready_) return in;  // an unlocked PLL passes its input through
  return in * (((pll_control_ >> 8) & 0xFu) + 1);
}

uint64_t RstClk::HclkHz() const {
  const uint64_t c2 = (cpu_clock_ & (1u << 2)) ? PllHz() : C1Hz();
  const uint32_t c3sel = (cpu_clock_ >> 4) & 0xFu;
  const uint64_t c3 = c3sel < 8 ? c2 : c2 >> (c3sel - 7);
  switch ((cpu_clock_ >> 8) & 3u) {
    case 0: return kHsiHz;
    case 1: return c3;
    case 2: return 32'000;
    default: return 40'000;
  }
}

namespace {
// Peripheral n's clock from a register with 8-bit dividers (2^brg) at byte n-1 and enables from bit 24.
uint64_t DividedClock(uint64_t hclk, uint32_t reg, int n) {
  const uint32_t brg = (reg >> (8 * (n - 1))) & 0xFFu;
  const bool en = reg & (1u << (23 + n));
  return en && brg < 8 ? hclk >> brg : 0;
}
}  // namespace

uint64_t RstClk::UartClockHz(int n) const { return n >= 1 && n <= 2 ? DividedClock(HclkHz(), uart_clock_, n) : 0; }

uint64_t RstClk::SspClockHz(int n) const { return n >= 1 && n <= 3 ? DividedClock(HclkHz(), ssp_clock_, n) : 0; }

uint64_t RstClk::TimerClockHz(int n) const {
  if (n >= 1 && n <= 3) return DividedClock(HclkHz(), tim_clock_, n);
  // TIMER4's divider and enable sit in UART_CLOCK, in the third slot.
  return n == 4 ? DividedClock(HclkHz(), uart_clock_, 3) : 0;
}

uint64_t RstClk::AdcClockHz() const {
  const uint32_t r = adc_mco_clock_;
  if (!(r & (1u << 13))) return 0;
  uint64_t c1 = 0;
  if ((r & 3u) == 0) c1 = C1Hz();
  if ((r & 3u) == 2) c1 = (cpu_clock_ & (1u << 2)) ? PllHz() : C1Hz();
  static constexpr uint64_t kC2[] = {32'000, 40'000, 0, kHsiHz};
  const uint64_t c2 = ((r >> 4) & 3u) == 2 ? c1 : kC2[(r >> 4) & 3u];
  const uint32_t sel = (r >> 8) & 0xFu;
  return sel < 8 ? c2 : c2 >> (sel - 7);
}

void RstClk::Changed() {
  for (auto& cb : listeners_) cb();
}

uint32_t RstClk::Read(uint32_t offset, unsigned size) {
  switch (offset) {
    case kClockStatus:
      return (pll_ready_ ? 2u : 0u) | (hse_ready_ ? 4u : 0u) | (hse2_ready_ ? 8u : 0u);
    case kPllControl: return pll_control_;
    case kHsControl: return hs_control_;
    case kCpuClock: return cpu_clock_;
    case kUsbClock: return usb_clock_;
    case kAdcMcoClock: return adc_mco_clock_;
    case kRtcClock: return rtc_clock_;
    case kPerClock: return per_clock_;
    case kCanClock: return can_clock_;
    case kTimClock: return tim_clock_;
    case kUartClock: return uart_clock_;
    case kSspClock: return ssp_clock_;
    case kEthClock: return eth_clock_;
    default:
      log_.Report(AccessIssue::FirmwareError, "RST_CLK read at reserved offset " + Hex(offset));
      return 0;
  }
}

void RstClk::Update(uint32_t old_hs, uint32_t old_pll) {
  // HSE: starts when switched on, unless the crystal is missing.
  if ((hs_control_ & 1u) && !(old_hs & 1u) && !faults_.Has("hse"))
    hse_event_ = clock_.After(kHseStartup, [this] {
      hse_event_ = Clock::kNoEvent;
      hse_ready_ = true;
      Changed();
    });
  if (!(hs_control_ & 1u)) {
    clock_.Cancel(hse_event_);
    hse_ready_ = false;
  }
  if ((hs_control_ & 4u) && !(old_hs & 4u) && !faults_.Has("hse2"))
    hse2_event_ = clock_.After(kHseStartup, [this] {
      hse2_event_ = Clock::kNoEvent;
      hse2_ready_ = true;
      Changed();
    });
  if (!(hs_control_ & 4u)) {
    clock_.Cancel(hse2_event_);
    hse2_ready_ = false;
  }
  // PLL: (re)locks after a change of its enable, reload or multiplier.
  const bool pll_on = pll_control_ & 4u;
  const bool relock = pll_on && (!(old_pll & 4u) || (pll_control_ & 8u) || ((pll_control_ ^ old_pll) & 0xF00u));
  if (!pll_on || relock) {
    clock_.Cancel(pll_event_);
    pll_ready_ = false;
  }
  if (relock && !faults_.Has("pll"))
    pll_event_ = clock_.After(kPllLock, [this] {
      pll_event_ = Clock::kNoEvent;
      pll_ready_ = true;
      Changed();
    });
}

void RstClk::Write(uint32_t offset, uint32_t value, unsigned size) {
  const uint32_t old_hs = hs_control_, old_pll = pll_control_;
  switch (offset) {
    case kClockStatus: log_.Report(AccessIssue::FirmwareError, "write to read-only RST_CLK CLOCK_STATUS"); return;
    case kPllControl: pll_control_ = value & 0xFFFu; break;
    case kHsControl: hs_control_ = value & 0xFu; break;
    case kCpuClock: cpu_clock_ = value & 0x3F7u; break;
    case kUsbClock: usb_clock_ = value; break;
    case kAdcMcoClock: adc_mco_clock_ = value; break;
    case kRtcClock: rtc_clock_ = value; break;
    case kPerClock: per_clock_ = value; break;
    case kCanClock: can_clock_ = value; break;
    case kTimClock: tim_clock_ = value; break;
    case kUartClock: uart_clock_ = value; break;
    case kSspClock: ssp_clock_ = value; break;
    case kEthClock: eth_clock_ = value; break;
    default: log_.Report(AccessIssue::FirmwareError, "RST_CLK write at reserved offset " + Hex(offset)); return;
  }
  Update(old_hs, old_pll);
  Changed();
}

}  // namespace board
