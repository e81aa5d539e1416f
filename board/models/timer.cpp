/*
 * Keeps an up-counter without an event per count: cnt_ is the count at base_time_, and Count adds
 * the time since then divided by ticks_per_count_. Changes to the rate, the reload value or the
 * count go through Rebase, which folds in the elapsed counts and reschedules the match. With the
 * reload interrupt enabled, OnArrMatch raises the flag on time; without it, CatchUpArr works the
 * flag out at a STATUS read or a rebase. SetChannelInput stores the current count in the capture
 * registers on the chosen edge.
 */
#include "timer.h"

#include "core/bus.h"

namespace board {

namespace {
enum : uint32_t {
  kCnt = 0x00, kPsg = 0x04, kArr = 0x08, kCntrl = 0x0C, kCcr = 0x10, kChCntrl = 0x20, kChCntrl1 = 0x30,
  kChDtg = 0x40, kBrketr = 0x50, kStatus = 0x54, kIe = 0x58, kDmaRe = 0x5C, kChCntrl2 = 0x60, kCcr1 = 0x70
};
constexpr uint32_t kCntEn = 1u << 0, kDir = 1u << 3, kModeMask = 3u << 6;
constexpr uint32_t kStatusArr = 1u << 1, kStatusMask = 0x1FFFFu;
constexpr uint32_t kCapNpwm = 1u << 15, kCcr1En = 1u << 2;
constexpr uint32_t kAll = 0xFFFFFFFFu;
uint32_t Ch(uint32_t base, int ch) { return base + 4u * static_cast<uint32_t>(ch); }
}  // namespace

#define TIMER_CHANNELS(base, name, writable)                                                     \
  {Ch(base, 0), name "1", 0, writable, RegAccess::kRW}, {Ch(base, 1), name "2", 0, writable, RegAccess::kRW}, \
      {Ch(base, 2), name "3", 0, writable, RegAccess::kRW}, {Ch(base, 3), name "4", 0, writable, RegAccess::kRW}

const RegSpec Timer::kRegs[] = {
    {kCnt, "CNT", 0, kAll, RegAccess::kRW},
    {kPsg, "PSG", 0, 0xFFFFu, RegAccess::kRW},
    {kArr, "ARR", 0, kAll, RegAccess::kRW},
    {kCntrl, "CNTRL", 0, 0xFFBu, RegAccess::kRW},
    TIMER_CHANNELS(kCcr, "CCR", kAll),
    TIMER_CHANNELS(kChCntrl, "CH_CNTRL", 0xBFFFu),  // bit 14 (WR_CMPL) is the timer's own
    TIMER_CHANNELS(kChCntrl1, "CH_CNTRL1_", kAll),
    TIMER_CHANNELS(kChDtg, "CH_DTG", kAll),
    {kBrketr, "BRKETR_CNTRL", 0, kAll, RegAccess::kRW},
    // Flags: written back by the software, a 0 clears a flag, a 1 leaves it.
    {kStatus, "STATUS", 0, kStatusMask, RegAccess::kWriteBack},
    {kIe, "IE", 0, kStatusMask, RegAccess::kRW},
    {kDmaRe, "DMA_RE", 0, kAll, RegAccess::kRW},
    TIMER_CHANNELS(kChCntrl2, "CH_CNTRL2_", 0xFu),
    TIMER_CHANNELS(kCcr1, "CCR1", kAll),
};
#undef TIMER_CHANNELS

// The order of the members in the class matters: regs_ is built with Name(), which reads number_,
// and the register references bind into regs_.
Timer::Timer(int number, Clock& clock, std::function<uint64_t()> clock_hz, AccessLog& log)
    : number_(number),
      clock_(clock),
      clock_hz_(std::move(clock_hz)),
      log_(log),
      regs_(Name(), kRegs, log),
      psg_(regs_.Raw(kPsg)),
      arr_(regs_.Raw(kArr)),
      cntrl_(regs_.Raw(kCntrl)),
      status_(regs_.Raw(kStatus)),
      ie_(regs_.Raw(kIe)) {
  Reset();
}

void Timer::Reset() {
  clock_.Cancel(arr_event_);
  regs_.Reset();
  cnt_ = 0;
  base_time_ = clock_.Now();
  ticks_per_count_ = 0;
  UpdateIrq();
}

bool Timer::Running() const { return (cntrl_ & kCntEn) && (cntrl_ & kModeMask) == 0 && !(cntrl_ & kDir); }

// PSG 0 divides by 1 and PSG 79 by 80. A result of 0 means no clock, and Count then stands still.
SimTime Timer::TicksPerCount() const {
  const uint64_t hz = clock_hz_();
  if (!hz) return 0;
  return PeriodOf(hz) * (static_cast<uint64_t>(psg_ & 0xFFFFu) + 1);
}

uint32_t Timer::Count() const {
  if (!Running() || !ticks_per_count_) return cnt_;
  const uint64_t counts = (clock_.Now() - base_time_) / ticks_per_count_;
  // 64 bits wide, since ARR 0xFFFFFFFF gives a period of 2^32. With ARR 99, a base count of 90 and
  // 25 counts elapsed, the result is 115 % 100 = 15.
  const uint64_t period = static_cast<uint64_t>(arr_) + 1;
  if (cnt_ > arr_) {
    // Above the reload value the counter runs on to the top and wraps to 0.
    const uint64_t to_wrap = 0x100000000ull - cnt_;
    if (counts < to_wrap) return static_cast<uint32_t>(cnt_ + counts);
    return static_cast<uint32_t>((counts - to_wrap) % period);
  }
  return static_cast<uint32_t>((cnt_ + counts) % period);
}

// With ARR 99, a count of 90 has 9 to go and 0xFFFFFFF0 has 16 to the wrap plus 99. At 99 itself
// the present match is taken as past, so the next is 100 away. The result is at least 1.
uint64_t Timer::CountsToArr() const {
  if (cnt_ < arr_) return arr_ - cnt_;
  if (cnt_ == arr_) return static_cast<uint64_t>(arr_) + 1;
  return (0x100000000ull - cnt_) + arr_;
}

// A pending event sets the flag itself, so this acts only when none is scheduled.
void Timer::CatchUpArr() {
  if (clock_.Pending(arr_event_) || !Running() || !ticks_per_count_ || (status_ & kStatusArr)) return;
  if ((clock_.Now() - base_time_) / ticks_per_count_ >= CountsToArr()) status_ |= kStatusArr;
}

// The order matters: the flag, the count and the fraction are worked out with the cached old rate
// before ticks_per_count_ is replaced, because clock_hz_ may already answer with the new
// frequency.
void Timer::Rebase() {
  CatchUpArr();
  cnt_ = Count();
  // Keep the fraction of a count already elapsed so that rebasing does not slow the timer.
  SimTime frac = 0;
  if (Running() && ticks_per_count_) frac = (clock_.Now() - base_time_) % ticks_per_count_;
  ticks_per_count_ = TicksPerCount();
  // The fraction is kept below one new count: 50 ticks into an 80-tick count become 19 when a
  // count shrinks to 20 ticks. The match computed below therefore always lies ahead of now.
  base_time_ = clock_.Now() - (ticks_per_count_ ? std::min(frac, ticks_per_count_ - 1) : 0);
  clock_.Cancel(arr_event_);
  // A fast reload nobody listens to (a capture timer) would flood the event queue.
  if (!Running() || !ticks_per_count_ || !(ie_ & kStatusArr)) return;
  arr_event_ = clock_.At(base_time_ + CountsToArr() * ticks_per_count_, [this] { OnArrMatch(); });
}

void Timer::OnArrMatch() {
  arr_event_ = Clock::kNoEvent;
  cnt_ = arr_;
  base_time_ = clock_.Now();
  status_ |= kStatusArr;
  UpdateIrq();
  if (ie_ & kStatusArr)
    arr_event_ = clock_.At(base_time_ + (static_cast<uint64_t>(arr_) + 1) * ticks_per_count_, [this] { OnArrMatch(); });
}

void Timer::SetChannelInput(int ch, bool level) {
  const bool was = input_[ch];
  // Stored before the early return, so that levels seen while capture is off still tell a real
  // edge later.
  input_[ch] = level;
  const uint32_t ch_cntrl = Reg(Ch(kChCntrl, ch)), ch_cntrl2 = Reg(Ch(kChCntrl2, ch));
  if (was == level || !(ch_cntrl & kCapNpwm) || !(cntrl_ & kCntEn)) return;
  const bool rising = level;
  const uint32_t sel = (ch_cntrl >> 4) & 3u;
  if (sel >= 2) {
    log_.Report(AccessIssue::NotModelled, Name() + " capture from another channel's edge");
    return;
  }
  // Select 0 captures the rising edge and 1 the falling one. Channel 1 with select 0 here and 1
  // for CCR1 gets the start of a high pulse in CCR, flag bit 6, and its end in CCR1, flag bit 14.
  if ((sel == 0) == rising) {
    Reg(Ch(kCcr, ch)) = Count();
    status_ |= 1u << (5 + ch);
  }
  if (ch_cntrl2 & kCcr1En) {
    const uint32_t sel1 = ch_cntrl2 & 3u;
    if (sel1 < 2 && (sel1 == 0) == rising) {
      Reg(Ch(kCcr1, ch)) = Count();
      status_ |= 1u << (13 + ch);
    }
  }
  UpdateIrq();
}

uint32_t Timer::Read(uint32_t offset, unsigned size) {
  if (offset == kCnt) return Count();
  if (offset == kStatus) CatchUpArr();
  return regs_.Read(offset);
}

void Timer::Write(uint32_t offset, uint32_t value, unsigned size) {
  // Taken first, because status_ and ie_ refer into the register file and change with regs_.Write.
  const uint32_t old_status = status_, old_ie = ie_;
  // Counting settings: the counts so far are folded in with the old ones.
  const bool counting = offset == kCnt || offset == kPsg || offset == kArr || offset == kCntrl;
  if (counting || (offset == kStatus && !clock_.Pending(arr_event_))) Rebase();  // a later match counts from here
  if (!regs_.Write(offset, value)) return;
  switch (offset) {
    case kCnt: cnt_ = value; break;
    case kCntrl:
      if ((cntrl_ & kCntEn) && !Running())
        log_.Report(AccessIssue::NotModelled, Name() + " counting mode other than up on the timer clock");
      break;
    case kStatus:
      status_ = old_status & value & kStatusMask;  // zeros clear flags
      UpdateIrq();
      return;
    case kIe:
      // Enabling flags a match that passed unscheduled, and the UpdateIrq after it raises the line
      // at once; disabling cancels the event.
      if ((old_ie ^ ie_) & kStatusArr) Rebase();
      UpdateIrq();
      return;
  }
  // The second rebase finds no whole count left to fold in; it takes up the new settings and
  // schedules the match from them.
  if (counting) Rebase();
}

}  // namespace board
