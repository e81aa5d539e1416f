#include "rotary_encoder.h"

#include <algorithm>

namespace board {

RotaryEncoder::RotaryEncoder(Clock& clock, PortPin phase_a, PortPin phase_b)
    : clock_(clock), a_(phase_a), b_(phase_b) {
  a_.Drive(std::nullopt);
  b_.Drive(std::nullopt);
}

void RotaryEncoder::Turn(int detents, SimTime interval) {
  interval = std::max(interval, 4 * kPhaseStep);
  SimTime t = std::max(clock_.Now(), free_at_);
  const bool cw = detents > 0;
  for (int n = detents > 0 ? detents : -detents; n > 0; n--) {
    // Clockwise A leads B; anticlockwise B leads A.
    steps_.push_back({t, cw, !cw, 0});
    steps_.push_back({t + kPhaseStep, true, true, 0});
    steps_.push_back({t + 2 * kPhaseStep, !cw, cw, 0});
    steps_.push_back({t + 3 * kPhaseStep, false, false, cw ? 1 : -1});
    t += interval;
  }
  free_at_ = t;
  Schedule();
}

void RotaryEncoder::Schedule() {
  if (clock_.Pending(event_) || steps_.empty()) return;
  event_ = clock_.At(steps_.front().at, [this] { RunNext(); });
}

void RotaryEncoder::RunNext() {
  event_ = Clock::kNoEvent;
  const Step s = steps_.front();
  steps_.pop_front();
  // Closed contacts connect the pin to the supply; open ones leave it to the chip's pull-down.
  a_.Drive(s.a ? std::optional<bool>(true) : std::nullopt);
  b_.Drive(s.b ? std::optional<bool>(true) : std::nullopt);
  position_ += s.detent;
  Schedule();
}

}  // namespace board
