// The buzzer (PB2 on this board), a self-oscillating one: it sounds while the pin is
// high. A steady high level is a click; a square wave on the pin is a tone
// of the wave's frequency. Every sound is recorded: when it began and ended,
// the high pulses in it and the tone's frequency. Lows shorter than
// kJoinGap belong to the sound around them. Not modelled: loudness.
#pragma once
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "core/clock.h"
#include "models/port.h"
#include "core/part.h"

namespace board {

class Buzzer : public Part {
 public:
  std::string PartName() const override { return "buzzer"; }
  static constexpr SimTime kJoinGap = Millis(30);
  static constexpr size_t kSoundsKept = 4096;

  struct Sound {
    SimTime start = 0;
    SimTime end = 0;      // the last falling edge; while the pin is still high, now
    uint32_t pulses = 0;  // high pulses; 1 for a click
    double frequency_hz = 0;  // from the first to the last rising edge; 0 for a single pulse
    bool finished = false;
    SimTime Length() const { return end - start; }
  };

  Buzzer(Clock& clock, PortPin pin);
  bool Sounding() const { return pin_.Level(); }
  // Every sound so far (the last kSoundsKept), the current one last.
  std::vector<Sound> Sounds() const;
  void Clear();

 private:
  void OnChange(bool level);
  Sound Current(bool high) const;
  Clock& clock_;
  PortPin pin_;
  std::deque<Sound> done_;
  bool in_sound_ = false;
  SimTime start_ = 0, first_rise_ = 0, last_rise_ = 0, last_fall_ = 0;
  uint32_t pulses_ = 0;
};

}  // namespace board
