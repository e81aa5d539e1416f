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
}  // namespace

Timer::Timer(int number, Clock& clock, std::function<uint64_t()> clock_hz, AccessLog& log)
    : number_(number), clock_(clock), clock_hz_(std::move(clock_hz)), log_(log) {
  Reset();
}

void Timer::Reset() {
  clock_.Cancel(arr_event_);
  cnt_ = psg_ = arr_ = cntrl_ = brketr_ = status_ = ie_ = dma_re_ = 0;
  ccr_.fill(0);
  ccr1_.fill(0);
  ch_cntrl_.fill(0);
  ch_cntrl1_.fill(0);
  ch_cntrl2_.fill(0);
  ch_dtg_.fill(0);
  base_time_ = clock_.Now();
  ticks_per_count_ = 0;
  UpdateIrq();
}

bool Timer::Running() const { return (cntrl_ & kCntEn) && (cntrl_ & kModeMask) == 0 && !(cntrl_ & kDir); }

SimTime Timer::TicksPerCount() const {
  const uint64_t hz = clock_hz_();
  if (!hz) return 0;
  return PeriodOf(hz) * (static_cast<uint64_t>(psg_ & 0xFFFFu) + 1);
}

uint32_t Timer::Count() const {
  if (!Running() || !ticks_per_count_) return cnt_;
  const uint64_t counts = (clock_.Now() - base_time_) / ticks_per_count_;
  const uint64_t period = static_cast<uint64_t>(arr_) + 1;
  if (cnt_ > arr_) {
    // Above the reload value the counter runs on to the top and wraps to 0.
    const uint64_t to_wrap = 0x100000000ull - cnt_;
    if (counts < to_wrap) return static_cast<uint32_t>(cnt_ + counts);
    return static_cast<uint32_t>((counts - to_wrap) % period);
  }
  return static_cast<uint32_t>((cnt_ + counts) % period);
}

uint64_t Timer::CountsToArr() const {
  if (cnt_ < arr_) return arr_ - cnt_;
  if (cnt_ == arr_) return static_cast<uint64_t>(arr_) + 1;
  return (0x100000000ull - cnt_) + arr_;
}

void Timer::CatchUpArr() {
  if (clock_.Pending(arr_event_) || !Running() || !ticks_per_count_ || (status_ & kStatusArr)) return;
  if ((clock_.Now() - base_time_) / ticks_per_count_ >= CountsToArr()) status_ |= kStatusArr;
}

void Timer::Rebase() {
  CatchUpArr();
  cnt_ = Count();
  // Keep the fraction of a count already elapsed so that rebasing does not slow the timer.
  SimTime frac = 0;
  if (Running() && ticks_per_count_) frac = (clock_.Now() - base_time_) % ticks_per_count_;
  ticks_per_count_ = TicksPerCount();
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
  input_[ch] = level;
  if (was == level || !(ch_cntrl_[ch] & kCapNpwm) || !(cntrl_ & kCntEn)) return;
  const bool rising = level;
  const uint32_t sel = (ch_cntrl_[ch] >> 4) & 3u;
  if (sel >= 2) {
    log_.Report(AccessIssue::NotModelled, Name() + " capture from another channel's edge");
    return;
  }
  if ((sel == 0) == rising) {
    ccr_[ch] = Count();
    status_ |= 1u << (5 + ch);
  }
  if (ch_cntrl2_[ch] & kCcr1En) {
    const uint32_t sel1 = ch_cntrl2_[ch] & 3u;
    if (sel1 < 2 && (sel1 == 0) == rising) {
      ccr1_[ch] = Count();
      status_ |= 1u << (13 + ch);
    }
  }
  UpdateIrq();
}

uint32_t Timer::Read(uint32_t offset, unsigned size) {
  if (offset >= kCcr && offset < kChCntrl) return ccr_[(offset - kCcr) / 4];
  if (offset >= kChCntrl && offset < kChCntrl1) return ch_cntrl_[(offset - kChCntrl) / 4];
  if (offset >= kChCntrl1 && offset < kChDtg) return ch_cntrl1_[(offset - kChCntrl1) / 4];
  if (offset >= kChDtg && offset < kBrketr) return ch_dtg_[(offset - kChDtg) / 4];
  if (offset >= kChCntrl2 && offset < kCcr1) return ch_cntrl2_[(offset - kChCntrl2) / 4];
  if (offset >= kCcr1 && offset < 0x80) return ccr1_[(offset - kCcr1) / 4];
  switch (offset) {
    case kCnt: return Count();
    case kPsg: return psg_;
    case kArr: return arr_;
    case kCntrl: return cntrl_;
    case kBrketr: return brketr_;
    case kStatus:
      CatchUpArr();
      return status_;
    case kIe: return ie_;
    case kDmaRe: return dma_re_;
    default:
      log_.Report(AccessIssue::FirmwareError, Name() + " read at reserved offset " + Hex(offset));
      return 0;
  }
}

void Timer::Write(uint32_t offset, uint32_t value, unsigned size) {
  if (offset >= kCcr && offset < kChCntrl) {
    ccr_[(offset - kCcr) / 4] = value;
    return;
  }
  if (offset >= kChCntrl && offset < kChCntrl1) {
    ch_cntrl_[(offset - kChCntrl) / 4] = value & 0xBFFFu;
    return;
  }
  if (offset >= kChCntrl1 && offset < kChDtg) {
    ch_cntrl1_[(offset - kChCntrl1) / 4] = value;
    return;
  }
  if (offset >= kChDtg && offset < kBrketr) {
    ch_dtg_[(offset - kChDtg) / 4] = value;
    return;
  }
  if (offset >= kChCntrl2 && offset < kCcr1) {
    ch_cntrl2_[(offset - kChCntrl2) / 4] = value & 0xFu;
    return;
  }
  if (offset >= kCcr1 && offset < 0x80) {
    ccr1_[(offset - kCcr1) / 4] = value;
    return;
  }
  switch (offset) {
    case kCnt:
      Rebase();
      cnt_ = value;
      Rebase();
      return;
    case kPsg:
      Rebase();
      psg_ = value & 0xFFFFu;
      Rebase();
      return;
    case kArr:
      Rebase();
      arr_ = value;
      Rebase();
      return;
    case kCntrl:
      Rebase();
      cntrl_ = value & 0xFFBu;
      if ((cntrl_ & kCntEn) && !Running())
        log_.Report(AccessIssue::NotModelled, Name() + " counting mode other than up on the timer clock");
      Rebase();
      return;
    case kBrketr: brketr_ = value; return;
    case kStatus:
      if (!clock_.Pending(arr_event_)) Rebase();  // a later match is counted from here
      status_ &= value & kStatusMask;  // zeros clear flags
      UpdateIrq();
      return;
    case kIe: {
      const bool arr_changed = ((ie_ ^ value) & kStatusArr) != 0;
      ie_ = value & kStatusMask;
      if (arr_changed) Rebase();
      UpdateIrq();
      return;
    }
    case kDmaRe: dma_re_ = value; return;
    default: log_.Report(AccessIssue::FirmwareError, Name() + " write at reserved offset " + Hex(offset));
  }
}

}  // namespace board
