// The callbacks a model calls on an event (a character read, a frame on the
// wire). Add keeps one for the model's life (the board's own wiring);
// Subscribe gives back a token that takes it out again when it ends, for a
// listener that lives shorter than the board (a scenario run, a front-end).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace board {

// Ends a subscription when it ends (or at Cancel); harmless once the model is gone.
class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, {})) {}
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      Cancel();
      cancel_ = std::exchange(other.cancel_, {});
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { Cancel(); }
  void Cancel() {
    if (cancel_) std::exchange(cancel_, {})();
  }

 private:
  std::function<void()> cancel_;
};

template <class... Args>
class Listeners {
 public:
  using Callback = std::function<void(Args...)>;
  void Add(Callback cb) { Insert(std::move(cb)); }
  [[nodiscard]] Subscription Subscribe(Callback cb) {
    const uint64_t id = Insert(std::move(cb));
    return Subscription([weak = std::weak_ptr<std::vector<Entry>>(entries_), id] {
      if (auto entries = weak.lock())
        for (Entry& e : *entries)
          if (e.id == id) e.cb = nullptr;  // taken out at the next Insert: a call may be running over the list
    });
  }
  void Call(Args... args) const {
    for (size_t i = 0; i < entries_->size(); i++)
      if (const Callback& cb = (*entries_)[i].cb) cb(args...);
  }
  size_t Size() const {
    size_t n = 0;
    for (const Entry& e : *entries_) n += e.cb != nullptr;
    return n;
  }

 private:
  struct Entry {
    uint64_t id;
    Callback cb;
  };
  uint64_t Insert(Callback cb) {
    std::erase_if(*entries_, [](const Entry& e) { return !e.cb; });
    entries_->push_back({next_id_, std::move(cb)});
    return next_id_++;
  }
  std::shared_ptr<std::vector<Entry>> entries_ = std::make_shared<std::vector<Entry>>();
  uint64_t next_id_ = 1;
};

}  // namespace board
