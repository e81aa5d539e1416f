/*
 * Orders events by the pair of time and id, with index_ mapping an id back to its time so Cancel
 * can rebuild the key; both containers must change together.
 */
#include "clock.h"

#include <limits>

namespace board {

Clock::EventId Clock::At(SimTime when, std::function<void()> action) {
  if (when < now_) when = now_;
  const EventId id = next_id_++;
  queue_.emplace(Key{when, id}, std::move(action));
  index_.emplace(id, when);
  return id;
}

void Clock::Cancel(EventId& id) {
  if (id != kNoEvent) {
    auto it = index_.find(id);
    if (it != index_.end()) {
      queue_.erase(Key{it->second, id});
      index_.erase(it);
    }
  }
  id = kNoEvent;
}

SimTime Clock::NextEventTime() const {
  return queue_.empty() ? std::numeric_limits<SimTime>::max() : queue_.begin()->first.first;
}

bool Clock::RunNext(SimTime limit) {
  if (queue_.empty() || queue_.begin()->first.first > limit) return false;
  // The event leaves both containers and Now moves before the action runs, so the action can
  // itself schedule or cancel events.
  auto node = queue_.extract(queue_.begin());
  index_.erase(node.key().second);
  now_ = node.key().first;
  node.mapped()();
  return true;
}

void Clock::AdvanceTo(SimTime until) {
  while (RunNext(until)) {
  }
  if (until > now_) now_ = until;
}

}  // namespace board
