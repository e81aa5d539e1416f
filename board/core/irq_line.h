// An interrupt or pin-level line out of a model. The model sets its level;
// whoever is wired to it (the NVIC, another part) is told of changes.
#pragma once
#include <functional>
#include <utility>

namespace board {

class Line {
 public:
  void Connect(std::function<void(bool)> sink) { sink_ = std::move(sink); }
  void Set(bool level) {
    if (level == level_) return;
    level_ = level;
    if (sink_) sink_(level);
  }
  bool Level() const { return level_; }

 private:
  bool level_ = false;
  std::function<void(bool)> sink_;
};

}  // namespace board
