// A board booted once, put back as it was before every input: a harness
// makes its rig (board, program, engine, whatever it watches with) and runs
// it through start-up once; each input then starts from that moment, as
// deterministic as a fresh boot, without paying for one.
//
// How: while the rig is made and run, every C++ allocation of this thread
// comes from an arena of its own; when start-up is done the arena's pages
// become a private copy of a memory file, and going back is mapping that
// file again (the kernel drops what the input wrote). The firmware
// modules' static variables are put back beside it. The program's stack
// lives in the arena too (the engine's), so the program resumes where it
// stood. Nothing of the rig may be kept outside the arena between inputs.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/program.h"

namespace fuzz {

// Allocations of this thread go to the arena (or, `false`, to the heap) while one lives.
class ArenaScope {
 public:
  explicit ArenaScope(bool arena = true);
  ~ArenaScope();
  ArenaScope(const ArenaScope&) = delete;
  ArenaScope& operator=(const ArenaScope&) = delete;

 private:
  bool was_;
};

// The arena and the modules' statics as they are now; Restore goes back to them.
class ArenaSnapshot {
 public:
  static ArenaSnapshot Take();
  void Restore();

 private:
  ArenaSnapshot() = default;
  int fd_ = -1;
  size_t size_ = 0;
  std::optional<board::StaticImage> statics_;
};

// Whether an input gave the same outcome each time it ran (the replayer runs every input twice): a
// rig put back wrongly shows as an input whose outcome depends on the one before.
void CheckSameOutcome(const uint8_t* data, size_t size, const std::string& outcome);

template <class Rig>
class Snapshot {
 public:
  // Makes the rig and runs `boot` on it once, in the arena.
  explicit Snapshot(const std::function<void(Rig&)>& boot) {
    ArenaScope scope;
    rig_ = new Rig();
    boot(*rig_);
    image_.emplace(ArenaSnapshot::Take());
  }
  // One input's run: the rig as it was after start-up, allocations in the arena until it ends.
  class Input {
   public:
    explicit Input(Rig& rig) : rig_(rig) {}
    Rig& operator*() { return rig_; }
    Rig* operator->() { return &rig_; }

   private:
    ArenaScope scope_;
    Rig& rig_;
  };
  [[nodiscard]] Input Begin() {
    image_->Restore();
    return Input(*rig_);
  }

 private:
  Rig* rig_ = nullptr;  // in the arena: never deleted, put back instead
  std::optional<ArenaSnapshot> image_;
};

}  // namespace fuzz
