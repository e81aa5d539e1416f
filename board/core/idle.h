// Tells when a program only waits for the next event, so an engine may let
// time jump there. The engines report what the program does; it is idle when
// it keeps reading an unchanged millisecond counter, or only repeats quiet
// writes (a watchdog reload), with nothing else in between: no write that
// changes a part, no register read that answers differently from before, no
// interrupt, no debugger stop. An engine that sees the program's static
// variables reports their changes as activity, or gives a fingerprint of
// them that must not change while the count runs; then one quiet pass of a
// main loop proves it waits, otherwise it takes two (and a step the loop
// takes on a later pass, from a flag set in RAM, may wait for the next
// event). Writes that only mask
// an interrupt line around a critical section count neither way. Polls that
// count instead of reading the counter are never idle, so library time-outs
// keep their length. Not modelled: a time-dependent value read without an
// event behind it (such a part schedules an event, or the wait is cut to
// kMaxJump).
#pragma once
#include <array>
#include <cstdint>
#include <functional>

#include "clock.h"

namespace board {

class Device;

class IdleDetector {
 public:
  // Reads of the same counter value before the program counts as idle: one
  // pass and a read of a main loop reading it four times when static
  // variables are watched, two passes and a read when not. Quiet writes in a row.
  static constexpr unsigned kTickReadsWatched = 5;
  static constexpr unsigned kTickReadsBlind = 9;
  static constexpr unsigned kQuietWrites = 16;

  // The engine reports changes of the program's static variables as Activity.
  void SetStaticsWatched(bool on) { watched_ = on; }
  // Or the detector asks: a hash of the static variables, taken when the count
  // starts and again before it says idle.
  void SetStaticsFingerprint(std::function<uint64_t()> fingerprint) {
    fingerprint_ = std::move(fingerprint);
    watched_ = fingerprint_ != nullptr;
  }
  // The longest jump an idle program makes.
  static constexpr SimTime kMaxJump = Millis(1);

  // Each returns true when the program is idle from here on; the engine then
  // jumps (JumpTarget) and the count starts again.
  bool TickRead(uint32_t value);
  // A write to a device register (device nullptr: nothing there): a quiet
  // one counts towards idle, a mask write neither way, any other is activity.
  bool Write(const Device* device, uint32_t offset, uint32_t value);
  // The same, for an engine that knows already whether the register is a mask register.
  bool Write(const Device* device, uint32_t offset, uint32_t value, bool mask_write);
  bool QuietWrite();
  // A register read: a value other than the last one read there is news.
  void RegisterRead(uint32_t addr, uint32_t value);
  // Anything that changes what the program does next.
  void Activity() { tick_reads_ = quiet_writes_ = 0; }
  // Fresh start (chip reset); keeps the settings.
  void Reset();

  // Off: nothing is ever idle (for comparing runs with and without skipping).
  void SetEnabled(bool on) { enabled_ = on; }
  bool Enabled() const { return enabled_; }

  // Where an idle program's time jumps to: the next event, at most kMaxJump
  // on, never past limit, never before now.
  static SimTime JumpTarget(const Clock& clock, SimTime limit);

 private:
  struct LastRead {
    uint32_t addr = 0;
    uint32_t value = 0;
    bool used = false;
  };
  bool enabled_ = true;
  bool watched_ = false;
  std::function<uint64_t()> fingerprint_;
  uint64_t print_ = 0;
  bool have_tick_ = false;
  uint32_t tick_ = 0;
  unsigned tick_reads_ = 0;

  unsigned quiet_writes_ = 0;
  // The registers a waiting loop polls: few, so a small table remembers them.
  std::array<LastRead, 8> reads_{};
  unsigned next_slot_ = 0;
};

}  // namespace board
