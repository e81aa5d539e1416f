/*
 * Groups the pin's rising and falling edges into sounds: a pulse that starts within kJoinGap of
 * the last fall joins the current sound, and after a longer silence the next rise files the old
 * sound and opens a new one.
 */
#include "buzzer.h"

namespace board {

Buzzer::Buzzer(Clock& clock, PortPin pin) : clock_(clock), pin_(pin) {
  pin_.OnChange([this](bool level) { OnChange(level); });
}

Buzzer::Sound Buzzer::Current(bool high) const {
  Sound s;
  s.start = start_;
  s.pulses = pulses_;
  s.end = high ? clock_.Now() : last_fall_;
  s.finished = !high && clock_.Now() - last_fall_ > kJoinGap;
  // A run of n rises spans n - 1 periods: 5 pulses whose first and last rises lie 4 ms apart give
  // 1000 Hz.
  if (pulses_ >= 2 && last_rise_ > first_rise_)
    s.frequency_hz = static_cast<double>(pulses_ - 1) * static_cast<double>(kTicksPerSecond) /
                     static_cast<double>(last_rise_ - first_rise_);
  return s;
}

void Buzzer::OnChange(bool level) {
  const SimTime now = clock_.Now();
  if (!level) {
    last_fall_ = now;
    return;
  }
  if (in_sound_ && now - last_fall_ <= kJoinGap) {
    pulses_++;
    last_rise_ = now;
    return;
  }
  if (in_sound_) {
    Sound s = Current(false);  // ended at its last falling edge
    s.finished = true;
    done_.push_back(s);
    if (done_.size() > kSoundsKept) done_.pop_front();
  }
  in_sound_ = true;
  start_ = first_rise_ = last_rise_ = now;
  pulses_ = 1;
}

std::vector<Buzzer::Sound> Buzzer::Sounds() const {
  std::vector<Sound> all(done_.begin(), done_.end());
  if (in_sound_) all.push_back(Current(pin_.Level()));
  return all;
}

void Buzzer::Clear() {
  done_.clear();
  // A pulse still high carries on as a new sound that starts now.
  in_sound_ = pin_.Level();
  if (in_sound_) {
    start_ = first_rise_ = last_rise_ = clock_.Now();
    pulses_ = 1;
  }
}

}  // namespace board
