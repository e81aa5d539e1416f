// The one simulated clock and its event queue. Events at the same time run
// in the order they were scheduled, so every run is deterministic.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <unordered_map>
#include <utility>

#include "sim_time.h"

namespace board {

class Clock {
 public:
  using EventId = uint64_t;
  static constexpr EventId kNoEvent = 0;

  SimTime Now() const { return now_; }
  EventId At(SimTime when, std::function<void()> action);
  EventId After(SimTime delay, std::function<void()> action) { return At(now_ + delay, std::move(action)); }
  void Cancel(EventId& id);  // clears id; cancelling kNoEvent or a past event is harmless
  bool Pending(EventId id) const { return id != kNoEvent && index_.count(id) != 0; }

  // Next scheduled event time, or UINT64_MAX when none.
  SimTime NextEventTime() const;
  // Runs every event due up to and including `until`, then sets Now to it.
  void AdvanceTo(SimTime until);
  // Sets Now to `to` when no event is due up to then (false, unchanged, otherwise).
  bool MoveIfNothingDue(SimTime to) {
    if (!queue_.empty() && queue_.begin()->first.first <= to) return false;
    if (to > now_) now_ = to;
    return true;
  }
  // Runs the next event no later than `limit`; returns false if there was none.
  bool RunNext(SimTime limit);

 private:
  using Key = std::pair<SimTime, EventId>;
  SimTime now_ = 0;
  EventId next_id_ = 1;
  std::map<Key, std::function<void()>> queue_;
  std::unordered_map<EventId, SimTime> index_;
};

}  // namespace board
