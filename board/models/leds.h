// The board's eight LEDs, each lit while its pin is high: LED 0 PA9, 1 PA13,
// 2 PC8, 3 PC9, 4 PD0, 5 PD7, 6 PD12, 7 PB0. Keeps the recent changes of
// each. Not modelled: the faint glow of a pin pulled up as an input.
#pragma once
#include <array>
#include <deque>
#include <functional>

#include "core/clock.h"
#include "models/port.h"
#include "core/part.h"

namespace board {

struct LedPin {
  char port;
  int pin;
};

class Leds : public Part {
 public:
  std::string PartName() const override { return "LEDs"; }
  static constexpr int kCount = 8;
  static constexpr size_t kHistoryKept = 256;
  static const std::array<LedPin, kCount>& Pins();

  struct Change {
    SimTime at;
    bool on;
  };
  Leds(Clock& clock, std::function<Port&(char)> port);
  bool On(int n) const;
  // Changes of LED n, oldest first (the last kHistoryKept of them).
  const std::deque<Change>& History(int n) const { return history_.at(static_cast<size_t>(n)); }

 private:
  Clock& clock_;
  std::array<Port*, kCount> ports_{};
  std::array<std::deque<Change>, kCount> history_;
};

}  // namespace board
