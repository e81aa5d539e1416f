#include "leds.h"

namespace board {

const std::array<LedPin, Leds::kCount>& Leds::Pins() {
  static const std::array<LedPin, kCount> kPins = {
      {{'A', 9}, {'A', 13}, {'C', 8}, {'C', 9}, {'D', 0}, {'D', 7}, {'D', 12}, {'B', 0}}};
  return kPins;
}

Leds::Leds(Clock& clock, std::function<Port&(char)> port) : clock_(clock) {
  for (int n = 0; n < kCount; n++) {
    const LedPin p = Pins()[static_cast<size_t>(n)];
    ports_[static_cast<size_t>(n)] = &port(p.port);
    ports_[static_cast<size_t>(n)]->OnChange(p.pin, [this, n](bool level) {
      auto& h = history_[static_cast<size_t>(n)];
      h.push_back({clock_.Now(), level});
      if (h.size() > kHistoryKept) h.pop_front();
    });
  }
}

bool Leds::On(int n) const {
  if (n < 0 || n >= kCount) return false;
  return ports_[static_cast<size_t>(n)]->Level(Pins()[static_cast<size_t>(n)].pin);
}

}  // namespace board
