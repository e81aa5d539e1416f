// Independent watchdog on the 40 kHz LSI: key register, prescaler, reload,
// update flags; expiry resets the chip. The down-counter is worked out
// from simulated time; only the expiry is scheduled.
#pragma once
#include <functional>

#include "core/access_log.h"
#include "core/clock.h"
#include "core/device.h"
#include "core/listeners.h"

namespace board {

class Iwdg : public Device {
 public:
  static constexpr uint64_t kLsiHz = 40'000;
  static constexpr SimTime kUpdateTime = 5 * PeriodOf(kLsiHz);  // PVU/RVU stay set this long

  Iwdg(Clock& clock, AccessLog& log, std::function<void()> expire);
  std::string Name() const override { return "IWDG"; }
  uint32_t Read(uint32_t offset, unsigned size) override;
  void Write(uint32_t offset, uint32_t value, unsigned size) override;
  void Reset() override;
  bool IsQuietWrite(uint32_t offset, uint32_t value) const override {
    return running_ && offset == 0 && (value & 0xFFFFu) == 0xAAAA;
  }

  bool Running() const { return running_; }
  // Time from a reload to the chip reset with the current settings.
  SimTime Timeout() const;
  SimTime ExpiresAt() const { return expires_at_; }
  // Watchers of the reload key (0xAAAA written to KR, the watchdog running or
  // not): a logic analyser on the feeding of the watchdog.
  void OnReload(std::function<void()> cb) { reload_watchers_.Add(std::move(cb)); }
  [[nodiscard]] Subscription SubscribeReload(std::function<void()> cb) {
    return reload_watchers_.Subscribe(std::move(cb));
  }

 private:
  void Reload();
  Clock& clock_;
  AccessLog& log_;
  std::function<void()> expire_;
  bool running_ = false, access_ = false;
  uint32_t pr_ = 0, rlr_ = 0xFFF;
  SimTime pvu_until_ = 0, rvu_until_ = 0, expires_at_ = 0;
  Clock::EventId event_ = Clock::kNoEvent;
  Listeners<> reload_watchers_;
};

}  // namespace board
