/*
 * Turns presses, releases and timed taps into pin levels. Each of them ends in Set, which records
 * the held state, drives the pin and schedules any contact bounce, while per-button event ids let
 * a newer action cancel what an older one still has pending.
 */
#include "buttons.h"

#include <cctype>

namespace board {

const std::array<ButtonInfo, Buttons::kCount>& Buttons::Known() {
  static const std::array<ButtonInfo, kCount> kKnown = {{
      {Button::kSelect, "SELECT"},
      {Button::kUp, "UP"},
      {Button::kDown, "DOWN"},
      {Button::kRight, "RIGHT"},
      {Button::kLeft, "LEFT"},
  }};
  return kKnown;
}

std::optional<Button> Buttons::Find(std::string_view name) {
  for (const ButtonInfo& b : Known()) {
    const std::string_view known = b.name;
    if (known.size() != name.size()) continue;
    bool same = true;
    // Just the input is upper-cased, so the names in the table have to be in capitals to match.
    for (size_t i = 0; i < name.size() && same; i++)
      same = std::toupper(static_cast<unsigned char>(name[i])) == known[i];
    if (same) return b.button;
  }
  return std::nullopt;
}

std::string Buttons::KnownNames() { return "SELECT, UP, DOWN, LEFT, RIGHT"; }

Buttons::Buttons(Clock& clock, const std::array<PortPin, kCount>& pins) : clock_(clock), pins_(pins) {
  for (const ButtonInfo& b : Known()) DrivePin(b.button, false);
}

void Buttons::DrivePin(Button b, bool pressed) { pins_[Index(b)].Drive(!pressed); }

void Buttons::Press(Button b) {
  clock_.Cancel(release_event_[Index(b)]);
  Set(b, true);
}

void Buttons::Release(Button b) {
  clock_.Cancel(release_event_[Index(b)]);
  Set(b, false);
}

void Buttons::Tap(Button b, SimTime hold) {
  // Press also cancels an earlier tap's release, which would otherwise end this one early.
  Press(b);
  release_event_[Index(b)] = clock_.After(hold, [this, b] {
    release_event_[Index(b)] = Clock::kNoEvent;
    Set(b, false);
  });
}

void Buttons::SetBounce(int bounces, SimTime span) {
  bounces_ = bounces > 0 ? bounces : 0;
  bounce_span_ = span;
}

void Buttons::Set(Button b, bool pressed) {
  const size_t i = Index(b);
  for (Clock::EventId& id : bounce_events_[i]) clock_.Cancel(id);
  bounce_events_[i].clear();
  held_[i] = pressed;
  DrivePin(b, pressed);
  if (bounces_ == 0 || bounce_span_ == 0) return;
  // The contact opens and closes again: 2 * bounces changes, the last one at `span`.
  const int changes = 2 * bounces_;
  for (int k = 1; k <= changes; k++) {
    // Even steps restore the settled level and the count is even, so the contact ends there: 3
    // bounces over 6 ms give changes at 1 to 6 ms, the last one final.
    const bool level = (k % 2 == 0) ? pressed : !pressed;
    bounce_events_[i].push_back(
        clock_.After(bounce_span_ * static_cast<SimTime>(k) / static_cast<SimTime>(changes),
                     [this, b, level] { DrivePin(b, level); }));
  }
}

}  // namespace board
