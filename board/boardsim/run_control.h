// How a free run goes on: paused or running, at a multiple of the wall
// clock's pace or flat out, with the pace it achieved. The monitor, the web
// page and the terminal keys change it; boardsim's run loop follows it.
#pragma once
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "core/sim_time.h"

namespace board {

class RunControl {
 public:
  using WallClock = std::chrono::steady_clock;
  // speed 0: as fast as possible.
  explicit RunControl(double speed) : speed_(speed) {}

  bool Paused() const { return paused_; }
  void Pause(bool on) {
    paused_ = on;
    anchored_ = false;
    step_until_.reset();
  }
  // Runs `span` from `now`, then holds (the web page's and the keys' step).
  void Step(SimTime now, SimTime span) {
    Pause(false);
    step_until_ = now + span;
  }
  // How much the run loop may run from `now` before it looks here again.
  SimTime Allowed(SimTime now, SimTime slice) const {
    return step_until_ ? std::min(slice, *step_until_ > now ? *step_until_ - now : 0) : slice;
  }
  // The run loop ran up to `now`: a step that is done holds the run.
  void Ran(SimTime now) {
    if (step_until_ && now >= *step_until_) Pause(true);
  }
  double Speed() const { return speed_; }
  void SetSpeed(double x) {
    speed_ = x;
    anchored_ = false;
  }
  // When the wall clock reaches the time that `now` stands for at the set speed
  // (nullopt flat out). The first call after a change takes `now` as its anchor.
  std::optional<WallClock::time_point> WallFor(SimTime now) {
    const auto wall = WallClock::now();
    if (!anchored_) {
      anchored_ = true;
      anchor_sim_ = now;
      anchor_wall_ = wall;
    }
    Measure(now, wall);
    if (speed_ <= 0) return std::nullopt;
    const double seconds = static_cast<double>(now - anchor_sim_) / static_cast<double>(kTicksPerSecond) / speed_;
    return anchor_wall_ + std::chrono::duration_cast<WallClock::duration>(std::chrono::duration<double>(seconds));
  }
  // Simulated seconds per wall second over the last second or so of running (0 before the first).
  double Achieved() const { return achieved_; }

  // "pause", "max", "10x": what the speed reads as.
  static std::string SpeedName(double x);
  // "0.1", "1x", "10", "max"; nullopt otherwise.
  static std::optional<double> ParseSpeed(const std::string& text);
  static constexpr const char* kSpeedForms = "max or a factor of the wall clock's pace from 0.001 to 1000 (e.g. 0.1, 1x, 10)";

 private:
  void Measure(SimTime now, WallClock::time_point wall) {
    if (!measuring_ || paused_) {
      measuring_ = true;
      measure_sim_ = now;
      measure_wall_ = wall;
      return;
    }
    const double dt = std::chrono::duration<double>(wall - measure_wall_).count();
    if (dt < 1.0) return;
    achieved_ = static_cast<double>(now - measure_sim_) / static_cast<double>(kTicksPerSecond) / dt;
    measure_sim_ = now;
    measure_wall_ = wall;
  }

  bool paused_ = false;
  std::optional<SimTime> step_until_;
  double speed_;
  bool anchored_ = false;
  SimTime anchor_sim_ = 0;
  WallClock::time_point anchor_wall_;
  bool measuring_ = false;
  SimTime measure_sim_ = 0;
  WallClock::time_point measure_wall_;
  double achieved_ = 0;
};

inline std::string RunControl::SpeedName(double x) {
  if (x <= 0) return "max";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%gx", x);
  return buf;
}

inline std::optional<double> RunControl::ParseSpeed(const std::string& text) {
  if (text == "max") return 0.0;
  std::string t = text;
  if (!t.empty() && (t.back() == 'x' || t.back() == 'X')) t.pop_back();
  if (t.empty()) return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(t.c_str(), &end);
  if (*end != '\0' || !(v >= 0.001 && v <= 1000)) return std::nullopt;
  return v;
}

}  // namespace board
