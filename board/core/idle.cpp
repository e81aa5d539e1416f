/*
 * Counts signs that a program is only waiting and tells the engine when time may jump. Unchanged
 * tick reads and quiet writes have separate counters, and real activity clears both. The
 * remembered tick and register values serve to tell news from repetition.
 */
#include "idle.h"

#include <algorithm>

#include "device.h"

namespace board {

bool IdleDetector::TickRead(uint32_t value) {
  quiet_writes_ = 0;
  if (!have_tick_ || value != tick_) {
    have_tick_ = true;
    tick_ = value;
    tick_reads_ = 0;
    return false;
  }
  if (!enabled_) return false;
  ++tick_reads_;
  // The hash is taken at the first repeat and compared at the threshold. When watched, the first
  // read only stores the tick, and the fifth repeat, the sixth read, can report idle.
  if (fingerprint_ && tick_reads_ == 1) print_ = fingerprint_();
  if (tick_reads_ < (watched_ ? kTickReadsWatched : kTickReadsBlind)) return false;
  tick_reads_ = 0;
  if (fingerprint_) {
    const uint64_t now = fingerprint_();
    if (now != print_) {
      // The program changed its state meanwhile: count again from here.
      print_ = now;
      tick_reads_ = 1;
      return false;
    }
  }
  return true;
}

bool IdleDetector::Write(const Device* device, uint32_t offset, uint32_t value) {
  return Write(device, offset, value, device && device->IsMaskWrite(offset));
}

bool IdleDetector::Write(const Device* device, uint32_t offset, uint32_t value, bool mask_write) {
  if (mask_write) return false;
  if (!device || !device->IsQuietWrite(offset, value)) {
    Activity();
    return false;
  }
  return QuietWrite();
}

// The tick count stays until the threshold is reached, so a loop that both reads the tick and
// reloads a watchdog can still become idle.
bool IdleDetector::QuietWrite() {
  if (!enabled_ || ++quiet_writes_ < kQuietWrites) return false;
  quiet_writes_ = 0;
  tick_reads_ = 0;
  return true;
}

void IdleDetector::RegisterRead(uint32_t addr, uint32_t value) {
  quiet_writes_ = 0;
  for (LastRead& r : reads_) {
    if (!r.used || r.addr != addr) continue;
    if (r.value != value) {
      r.value = value;
      Activity();
    }
    return;
  }
  // A register not read lately: remembered; reading it is no news yet.
  reads_[next_slot_] = LastRead{addr, value, true};
  // Slots are refilled in turn, so the ninth distinct address replaces the first.
  next_slot_ = (next_slot_ + 1) % reads_.size();
}

void IdleDetector::Reset() {
  tick_reads_ = quiet_writes_ = 0;
  have_tick_ = false;
  reads_ = {};
  next_slot_ = 0;
}

SimTime IdleDetector::JumpTarget(const Clock& clock, SimTime limit) {
  const SimTime now = clock.Now();
  // The outer max keeps time from going back when limit is already behind now.
  return std::max(now, std::min({clock.NextEventTime(), now + kMaxJump, limit}));
}

}  // namespace board
