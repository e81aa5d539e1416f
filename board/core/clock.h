// The one simulated clock and its event queue. Events at the same time run
// in the order they were scheduled, so every run is deterministic.
#pragma once
#include <cstdint>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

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
  // Moves a pending event to `when` (its id changes), just as Cancel and At
  // with the same action would: it runs after the events already at that
  // time. False, and nothing done, when id is not pending.
  bool Reschedule(EventId& id, SimTime when);
  bool Pending(EventId id) const { return Live(id) != nullptr; }

  // Next scheduled event time, or UINT64_MAX when none.
  SimTime NextEventTime() const { return queue_.empty() ? kNever : queue_.back().when; }
  // Runs every event due up to and including `until`, then sets Now to it.
  void AdvanceTo(SimTime until);
  // Sets Now to `to` when no event is due up to then (false, unchanged, otherwise).
  bool MoveIfNothingDue(SimTime to) {
    if (NextEventTime() <= to) return false;
    if (to > now_) now_ = to;
    return true;
  }
  // Runs the next event no later than `limit`; returns false if there was none.
  bool RunNext(SimTime limit);

 private:
  static constexpr SimTime kNever = std::numeric_limits<SimTime>::max();
  // An id is the event's sequence number above the slot that holds its action;
  // a slot is used again once its event ran or was cancelled.
  static constexpr unsigned kSlotBits = 24;
  struct Slot {
    std::function<void()> action;
    uint64_t seq = 0;  // 0: free
    SimTime when = 0;
  };
  struct Entry {
    SimTime when;
    uint64_t seq;
    uint32_t slot;
    // Latest first: the next event sits at the back.
    bool operator<(const Entry& o) const { return when != o.when ? when > o.when : seq > o.seq; }
  };
  const Slot* Live(EventId id) const;
  void Free(uint32_t slot);

  SimTime now_ = 0;
  uint64_t next_seq_ = 1;
  // Few events wait at a time: a sorted vector beats a tree and its allocations.
  std::vector<Entry> queue_;
  std::vector<Slot> slots_;
  std::vector<uint32_t> free_;
};

}  // namespace board
