/*
 * Records each LED pin's level changes with their time and reads the live level on request.
 */
#include "leds.h"

namespace board {

Leds::Leds(Clock& clock, const std::array<PortPin, kCount>& pins) : clock_(clock), pins_(pins) {
  for (int n = 0; n < kCount; n++) {
    pins_[static_cast<size_t>(n)].OnChange([this, n](bool level) {
      auto& h = history_[static_cast<size_t>(n)];
      h.push_back({clock_.Now(), level});
      // The 257th change pushes out the oldest.
      if (h.size() > kHistoryKept) h.pop_front();
    });
  }
}

bool Leds::On(int n) const {
  if (n < 0 || n >= kCount) return false;
  return pins_[static_cast<size_t>(n)].Level();
}

}  // namespace board
