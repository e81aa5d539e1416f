// The board's eight LEDs, each lit while its pin is high (the pins are in
// the inputs wiring). Keeps the recent changes of each. Not modelled: the faint glow of a pin pulled up as an input.
#pragma once
#include <array>
#include <deque>
#include <functional>

#include "core/clock.h"
#include "models/port.h"
#include "core/part.h"

namespace board {

class Leds : public Part {
 public:
  std::string PartName() const override { return "LEDs"; }
  static constexpr int kCount = 8;
  static constexpr size_t kHistoryKept = 256;

  struct Change {
    SimTime at;
    bool on;
  };
  // pins: LED 0 to 7.
  Leds(Clock& clock, const std::array<PortPin, kCount>& pins);
  bool On(int n) const;
  // Changes of LED n, oldest first (the last kHistoryKept of them).
  const std::deque<Change>& History(int n) const { return history_.at(static_cast<size_t>(n)); }

 private:
  Clock& clock_;
  std::array<PortPin, kCount> pins_;
  std::array<std::deque<Change>, kCount> history_;
};

}  // namespace board
