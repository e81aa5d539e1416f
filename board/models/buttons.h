// The five push buttons (PD2-PD6 on this board): a pressed button pulls its pin low, a
// released one is held high by the board's pull-up resistor. Each press and
// release can bounce a few times before the contact settles. Not modelled:
// buttons wired elsewhere (the reset button), analog contact resistance.
#pragma once
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.h"
#include "models/port.h"
#include "core/part.h"

namespace board {

enum class Button { kSelect, kUp, kDown, kRight, kLeft };

struct ButtonInfo {
  Button button;
  const char* name;  // as scenarios and front-ends name it
};

class Buttons : public Part {
 public:
  std::string PartName() const override { return "buttons"; }
  static constexpr int kCount = 5;
  static const std::array<ButtonInfo, kCount>& Known();
  // SELECT, UP, DOWN, LEFT, RIGHT in any letter case; nullopt otherwise.
  static std::optional<Button> Find(std::string_view name);
  static std::string KnownNames();

  // pins: one per button, in the order of Button.
  Buttons(Clock& clock, const std::array<PortPin, kCount>& pins);
  void Press(Button b);
  void Release(Button b);
  // Pressed now and released after `hold`; a later Press or Release of the
  // same button cancels the pending release.
  void Tap(Button b, SimTime hold);
  bool Held(Button b) const { return held_[Index(b)]; }
  // From now on every press and release opens and closes the contact
  // `bounces` more times, spread evenly over `span`, before it settles.
  void SetBounce(int bounces, SimTime span);

 private:
  static size_t Index(Button b) { return static_cast<size_t>(b); }
  void Set(Button b, bool pressed);
  void DrivePin(Button b, bool pressed);
  Clock& clock_;
  std::array<PortPin, kCount> pins_;
  std::array<bool, kCount> held_{};
  std::array<std::vector<Clock::EventId>, kCount> bounce_events_;
  std::array<Clock::EventId, kCount> release_event_{};
  int bounces_ = 0;
  SimTime bounce_span_ = 0;
};

}  // namespace board
