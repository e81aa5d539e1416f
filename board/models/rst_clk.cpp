#include "rst_clk.h"

#include "core/bus.h"

namespace board {

namespace {
constexpr uint32_t kResetPerClock = (1u << 4) | (1u << 27);  // RST_CLK and BKP
constexpr uint32_t kAll = 0xFFFFFFFFu;
constexpr uint32_t kPllReady = 1u << 1, kHseReady = 1u << 2, kHse2Ready = 1u << 3;
}  // namespace

const RegSpec RstClk::kRegs[] = {
    {kClockStatus, "CLOCK_STATUS", 0, 0, RegAccess::kRO},
    {kPllControl, "PLL_CONTROL", 0, 0xFFFu, RegAccess::kRW},  // PLL enables, reloads, multipliers
    {kHsControl, "HS_CONTROL", 0, 0xFu, RegAccess::kRW},      // HSE and HSE2: on, bypass
    {kCpuClock, "CPU_CLOCK", 0, 0x3F7u, RegAccess::kRW},      // C1, C2, C3 and HCLK selections
    {kUsbClock, "USB_CLOCK", 0, kAll, RegAccess::kRW},
    {kAdcMcoClock, "ADC_MCO_CLOCK", 0, kAll, RegAccess::kRW},
    {kRtcClock, "RTC_CLOCK", 0, kAll, RegAccess::kRW},
    {kPerClock, "PER_CLOCK", kResetPerClock, kAll, RegAccess::kRW},
    {kCanClock, "CAN_CLOCK", 0, kAll, RegAccess::kRW},
    {kTimClock, "TIM_CLOCK", 0, kAll, RegAccess::kRW},
    {kUartClock, "UART_CLOCK", 0, kAll, RegAccess::kRW},
    {kSspClock, "SSP_CLOCK", 0, kAll, RegAccess::kRW},
    {kEthClock, "ETH_CLOCK", 0, kAll, RegAccess::kRW},
};

RstClk::RstClk(Clock& clock, const FaultSet& faults, AccessLog& log)
    : clock_(clock), faults_(faults), log_(log), regs_("RST_CLK", kRegs, log), per_clock_(regs_.Raw(kPerClock)),
      eth_clock_(regs_.Raw(kEthClock)) {
  Reset();
}

void RstClk::Reset() {
  clock_.Cancel(hse_event_);
  clock_.Cancel(hse2_event_);
  clock_.Cancel(pll_event_);
  regs_.Reset();
  hse_ready_ = hse2_ready_ = false;
  Ready(pll_ready_, false);
  Changed();
}

// A source that is not running gives no clock: the chip has no fallback of its own.
uint64_t RstClk::C1Hz() const {
  const uint64_t hse = hse_ready_ ? kHseHz : 0;
  switch (regs_.Raw(kCpuClock) & 3u) {
    case 0: return kHsiHz;
    case 1: return kHsiHz / 2;
    case 2: return hse;
    default: return hse / 2;
  }
}

uint64_t RstClk::PllHz() const {
  const uint64_t in = C1Hz();
  if (!pll_ready_) return 0;  // no usable output until locked
  return in * (((regs_.Raw(kPllControl) >> 8) & 0xFu) + 1);
}

uint64_t RstClk::HclkHz() const {
  const uint64_t hz = SelectedHclkHz();
  // Firmware that switches the CPU to a stopped source has stopped the chip
  // (reported when it happens); the board runs on from HSI to report it.
  return hz ? hz : kHsiHz;
}

uint64_t RstClk::SelectedHclkHz() const {
  const uint64_t c2 = (regs_.Raw(kCpuClock) & (1u << 2)) ? PllHz() : C1Hz();
  const uint32_t c3sel = (regs_.Raw(kCpuClock) >> 4) & 0xFu;
  const uint64_t c3 = c3sel < 8 ? c2 : c2 >> (c3sel - 7);
  switch ((regs_.Raw(kCpuClock) >> 8) & 3u) {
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

uint64_t RstClk::UartClockHz(int n) const { return n >= 1 && n <= 2 ? DividedClock(HclkHz(), regs_.Raw(kUartClock), n) : 0; }

uint64_t RstClk::SspClockHz(int n) const { return n >= 1 && n <= 3 ? DividedClock(HclkHz(), regs_.Raw(kSspClock), n) : 0; }

uint64_t RstClk::TimerClockHz(int n) const {
  if (n >= 1 && n <= 3) return DividedClock(HclkHz(), regs_.Raw(kTimClock), n);
  // TIMER4's divider and enable sit in UART_CLOCK, in the third slot.
  return n == 4 ? DividedClock(HclkHz(), regs_.Raw(kUartClock), 3) : 0;
}

uint64_t RstClk::AdcClockHz() const {
  const uint32_t r = regs_.Raw(kAdcMcoClock);
  if (!(r & (1u << 13))) return 0;
  uint64_t c1 = 0;
  if ((r & 3u) == 0) c1 = C1Hz();
  if ((r & 3u) == 2) c1 = (regs_.Raw(kCpuClock) & (1u << 2)) ? PllHz() : C1Hz();
  static constexpr uint64_t kC2[] = {32'000, 40'000, 0, kHsiHz};
  const uint64_t c2 = ((r >> 4) & 3u) == 2 ? c1 : kC2[(r >> 4) & 3u];
  const uint32_t sel = (r >> 8) & 0xFu;
  return sel < 8 ? c2 : c2 >> (sel - 7);
}

void RstClk::Changed() {
  for (auto& cb : listeners_) cb();
}

uint32_t RstClk::Read(uint32_t offset, unsigned size) { return regs_.Read(offset); }

void RstClk::Ready(bool& flag, bool ready) {
  flag = ready;
  regs_.Raw(kClockStatus) = (pll_ready_ ? kPllReady : 0u) | (hse_ready_ ? kHseReady : 0u) | (hse2_ready_ ? kHse2Ready : 0u);
}

void RstClk::Start(bool& ready, Clock::EventId& event, SimTime delay) {
  event = clock_.After(delay, [this, &ready, &event] {
    event = Clock::kNoEvent;
    Ready(ready, true);
    Changed();
  });
}

void RstClk::Update(uint32_t old_hs, uint32_t old_pll) {
  const uint32_t hs = regs_.Raw(kHsControl), pll = regs_.Raw(kPllControl);
  // HSE and HSE2: start when switched on, unless the crystal is missing.
  if ((hs & 1u) && !(old_hs & 1u) && !faults_.Has(Fault::kHse)) Start(hse_ready_, hse_event_, kHseStartup);
  if (!(hs & 1u)) {
    clock_.Cancel(hse_event_);
    Ready(hse_ready_, false);
  }
  if ((hs & 4u) && !(old_hs & 4u) && !faults_.Has(Fault::kHse2)) Start(hse2_ready_, hse2_event_, kHseStartup);
  if (!(hs & 4u)) {
    clock_.Cancel(hse2_event_);
    Ready(hse2_ready_, false);
  }
  // PLL: (re)locks after a change of its enable, reload or multiplier.
  const bool pll_on = pll & 4u;
  const bool relock = pll_on && (!(old_pll & 4u) || (pll & 8u) || ((pll ^ old_pll) & 0xF00u));
  if (!pll_on || relock) {
    clock_.Cancel(pll_event_);
    Ready(pll_ready_, false);
  }
  if (relock && !faults_.Has(Fault::kPll)) Start(pll_ready_, pll_event_, kPllLock);
}

void RstClk::FaultsChanged() {
  const uint32_t hs = regs_.Raw(kHsControl), pll = regs_.Raw(kPllControl);
  const auto resume = [this](bool on, Fault fault, bool& ready, Clock::EventId& event, SimTime delay) {
    if (on && !ready && !clock_.Pending(event) && !faults_.Has(fault)) Start(ready, event, delay);
  };
  resume(hs & 1u, Fault::kHse, hse_ready_, hse_event_, kHseStartup);
  resume(hs & 4u, Fault::kHse2, hse2_ready_, hse2_event_, kHseStartup);
  resume(pll & 4u, Fault::kPll, pll_ready_, pll_event_, kPllLock);
}

void RstClk::Write(uint32_t offset, uint32_t value, unsigned size) {
  const uint32_t old_hs = regs_.Raw(kHsControl), old_pll = regs_.Raw(kPllControl);
  if (!regs_.Write(offset, value) || offset == kClockStatus) return;
  Update(old_hs, old_pll);
  if (!SelectedHclkHz())
    log_.Report(AccessIssue::FirmwareError,
                "the CPU clock comes from a source that is not running (CPU_C1 on the stopped HSE, or CPU_C2 on the "
                "unlocked PLL): the chip stops here");
  Changed();
}

}  // namespace board
