/*
 * Keeps simulated time and the actions waiting for it. At stores an action in a slot and a
 * matching entry in a queue sorted latest first, so RunNext takes the next event cheaply off the
 * back. Cancel and Reschedule find that entry by the time and sequence number held in the slot, so
 * slot and queue must change together.
 */
#include "clock.h"

#include <algorithm>

namespace board {

Clock::EventId Clock::At(SimTime when, std::function<void()> action) {
  if (when < now_) when = now_;
  const uint64_t seq = next_seq_++;
  uint32_t slot;
  if (free_.empty()) {
    slot = static_cast<uint32_t>(slots_.size());
    slots_.emplace_back();
  } else {
    slot = free_.back();
    free_.pop_back();
  }
  slots_[slot] = Slot{std::move(action), seq, when};
  const Entry e{when, seq, slot};
  queue_.insert(std::upper_bound(queue_.begin(), queue_.end(), e), e);
  // Sequence 5 in slot 2 gives 5 * 16777216 + 2 = 83886082.
  return (seq << kSlotBits) | slot;
}

const Clock::Slot* Clock::Live(EventId id) const {
  const uint64_t slot = id & ((uint64_t{1} << kSlotBits) - 1);
  if (id == kNoEvent || slot >= slots_.size()) return nullptr;
  const Slot& s = slots_[slot];
  // A reused slot carries a newer sequence number, so an old id stops matching instead of reaching
  // another event.
  return s.seq != 0 && ((s.seq << kSlotBits) | slot) == id ? &s : nullptr;
}

void Clock::Free(uint32_t slot) {
  slots_[slot].seq = 0;
  free_.push_back(slot);
}

void Clock::Cancel(EventId& id) {
  if (const Slot* s = Live(id)) {
    const Entry e{s->when, s->seq, static_cast<uint32_t>(s - slots_.data())};
    queue_.erase(std::lower_bound(queue_.begin(), queue_.end(), e));
    slots_[e.slot].action = nullptr;
    Free(e.slot);
  }
  id = kNoEvent;
}

bool Clock::Reschedule(EventId& id, SimTime when) {
  const Slot* live = Live(id);
  if (!live) return false;
  if (when < now_) when = now_;
  const uint32_t slot = static_cast<uint32_t>(live - slots_.data());
  // The search needs the old time and number, so it comes before the slot is overwritten.
  auto it = std::lower_bound(queue_.begin(), queue_.end(), Entry{live->when, live->seq, slot});
  const uint64_t seq = next_seq_++;
  slots_[slot].seq = seq;
  slots_[slot].when = when;
  *it = Entry{when, seq, slot};
  // Into its place from where it was (a watchdog reload moves it a little).
  while (it != queue_.begin() && *it < *(it - 1)) {
    std::iter_swap(it, it - 1);
    --it;
  }
  while (it + 1 != queue_.end() && *(it + 1) < *it) {
    std::iter_swap(it, it + 1);
    ++it;
  }
  id = (seq << kSlotBits) | slot;
  return true;
}

bool Clock::RunNext(SimTime limit) {
  if (queue_.empty() || queue_.back().when > limit) return false;
  const Entry e = queue_.back();
  queue_.pop_back();
  std::function<void()> action = std::move(slots_[e.slot].action);
  slots_[e.slot].action = nullptr;
  // Freed before the action runs: the action may schedule into this very slot, and its own id is
  // no longer pending.
  Free(e.slot);
  now_ = e.when;
  action();
  return true;
}

void Clock::AdvanceTo(SimTime until) {
  // Events that the actions add at or before `until` run in this loop too.
  while (RunNext(until)) {
  }
  if (until > now_) now_ = until;
}

}  // namespace board
