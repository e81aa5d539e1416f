// The rotary encoder: phases A and B (PA10, PA12 on this board), a common contact to
// the supply. At a detent both contacts are open and the chip's pull-downs
// hold the pins low. One detent clockwise closes A, closes B, opens A (the
// one falling edge of A, with B high) and opens B; anticlockwise B leads, so
// B is low when A falls. Not modelled: contact bounce, half-detent stops.
#pragma once
#include <deque>

#include "core/clock.h"
#include "models/port.h"
#include "core/part.h"

namespace board {

class RotaryEncoder : public Part {
 public:
  std::string PartName() const override { return "encoder"; }
  // Between the contact changes within one detent: a detent takes 4 of these.
  static constexpr SimTime kPhaseStep = Millis(2);
  // A person turning slowly, one detent at a time.
  static constexpr SimTime kSlowTurn = Millis(500);

  RotaryEncoder(Clock& clock, PortPin phase_a, PortPin phase_b);
  // Turns `detents` (positive clockwise) one detent every `interval`,
  // after any turn still in progress.
  void Turn(int detents, SimTime interval = kSlowTurn);
  bool Busy() const { return !steps_.empty() || clock_.Pending(event_); }
  // Detents turned so far, clockwise counted positive.
  int Position() const { return position_; }

 private:
  struct Step {
    SimTime at;
    bool a, b;  // contact closed
    int detent;  // +1 / -1 on the detent's last step, else 0
  };
  void RunNext();
  void Schedule();
  Clock& clock_;
  PortPin a_, b_;
  std::deque<Step> steps_;
  Clock::EventId event_ = Clock::kNoEvent;
  SimTime free_at_ = 0;
  int position_ = 0;
};

}  // namespace board
