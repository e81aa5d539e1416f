/*
 * Models the watchdog's registers and schedules one clock event for its expiry. Keys written to
 * offset 0 start it, feed it or open PR and RLR for writing; each feed moves the event to a full
 * timeout from now, and if it ever runs, expire_ is called. Once started, only Reset stops it.
 */
#include "iwdg.h"

#include "core/bus.h"

namespace board {

Iwdg::Iwdg(Clock& clock, AccessLog& log, std::function<void()> expire)
    : clock_(clock), log_(log), expire_(std::move(expire)) {
  Reset();
}

void Iwdg::Reset() {
  clock_.Cancel(event_);
  running_ = access_ = false;
  pr_ = 0;
  rlr_ = 0xFFF;
  pvu_until_ = rvu_until_ = expires_at_ = 0;
}

// With the reset values (pr_ 0, rlr_ 0xFFF) this is 4096 * 4 * 25 us = 409.6 ms. New settings do
// not move an expiry already scheduled; they count from the next Reload.
SimTime Iwdg::Timeout() const {
  return (static_cast<SimTime>(rlr_) + 1) * (4u << pr_) * PeriodOf(kLsiHz);
}

void Iwdg::Reload() {
  expires_at_ = clock_.Now() + Timeout();
  if (clock_.Reschedule(event_, expires_at_)) return;  // the program reloads it all the time
  event_ = clock_.At(expires_at_, [this] {
    // Cleared before the callback, which may lead back into Reset or Reload; neither should then
    // find the id of an event that has already run.
    event_ = Clock::kNoEvent;
    expire_();
  });
}

uint32_t Iwdg::Read(uint32_t offset, unsigned size) {
  switch (offset) {
    case 0x00: return 0;
    case 0x04: return pr_;
    case 0x08: return rlr_;
    case 0x0C:
      return (clock_.Now() < pvu_until_ ? 1u : 0u) | (clock_.Now() < rvu_until_ ? 2u : 0u);
    default:
      log_.Report(AccessIssue::FirmwareError, "IWDG read at reserved offset " + Hex(offset));
      return 0;
  }
}

void Iwdg::Write(uint32_t offset, uint32_t value, unsigned size) {
  switch (offset) {
    case 0x00:
      switch (value & 0xFFFFu) {
        case 0x5555: access_ = true; return;
        case 0xAAAA:
          access_ = false;
          if (running_) Reload();
          reload_watchers_.Call();
          return;
        case 0xCCCC:
          access_ = false;
          // Starting it a second time does not feed it; the key still closes the access to PR and
          // RLR.
          if (!running_) {
            running_ = true;
            Reload();
          }
          return;
        default: access_ = false; return;
      }
    case 0x04:
    case 0x08:
      if (!access_) {
        log_.Report(AccessIssue::FirmwareError, "IWDG PR/RLR written without the 0x5555 access key");
        return;
      }
      if (offset == 0x04) {
        pr_ = value & 7u;
        // Codes 6 and 7 both divide by 256 (4 << 6).
        if (pr_ > 6) pr_ = 6;
        pvu_until_ = clock_.Now() + kUpdateTime;
      } else {
        rlr_ = value & 0xFFFu;
        rvu_until_ = clock_.Now() + kUpdateTime;
      }
      return;
    case 0x0C: log_.Report(AccessIssue::FirmwareError, "write to read-only IWDG SR"); return;
    default: log_.Report(AccessIssue::FirmwareError, "IWDG write at reserved offset " + Hex(offset));
  }
}

}  // namespace board
