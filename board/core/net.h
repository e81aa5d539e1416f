// A pin-level net: the wire between the chip's pins and the parts' pins.
// Open-drain drivers pull it low or let go; push-pull drivers may also drive
// it high. Any driver pulling low wins (wired-AND); with nobody driving, the
// pull-up resistor holds it high, without one it floats. Not modelled: rise
// times, contention current between a high and a low driver.
#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace board {

class Net {
 public:
  using DriverId = size_t;

  Net(std::string name, bool pull_up) : name_(std::move(name)), pull_up_(pull_up) {}
  Net(const Net&) = delete;
  Net& operator=(const Net&) = delete;

  const std::string& Name() const { return name_; }
  bool PullUp() const { return pull_up_; }

  DriverId AddDriver(std::string who);
  // Open drain: pull the net low, or release it.
  void Drive(DriverId id, bool low) { Set(id, low ? std::optional<bool>(false) : std::nullopt); }
  // Push-pull: drive high or low; nullopt releases.
  void Set(DriverId id, std::optional<bool> level);

  // Low, high, or nullopt when nobody drives it.
  std::optional<bool> Driven() const {
    if (low_) return false;
    if (high_) return true;
    return std::nullopt;
  }
  // The level a reader sees; a floating net without a pull-up reads low.
  bool Level() const { return Driven().value_or(pull_up_); }
  // Who pulls the net low now, for messages and probes.
  std::vector<std::string> PullingLow() const;

  // Called with the new level after every change.
  void OnChange(std::function<void(bool)> cb) { listeners_.push_back(std::move(cb)); }

 private:
  struct Driver {
    std::string who;
    std::optional<bool> level;
  };
  std::string name_;
  bool pull_up_;
  std::vector<Driver> drivers_;
  unsigned low_ = 0, high_ = 0;  // drivers driving each level
  std::vector<std::function<void(bool)>> listeners_;
};

}  // namespace board
