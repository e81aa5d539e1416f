/*
 * Models readiness after reset and the time frames occupy the line, both on the simulated clock.
 * Send delivers a frame to the wire after its wire time and then calls back; incoming frames
 * queue, with one event serving the front. Readiness, link and clock together decide whether
 * frames pass. Listeners are told when a control write, the clock or the link changes that state,
 * which lets a waiting MAC resume.
 */
#include "eth_phy.h"

#include <algorithm>

namespace board {

namespace {
constexpr uint16_t kNrst = 1u << 0;
constexpr uint16_t kStatusReady = 1u << 4;
constexpr size_t kMinFrame = 60;
}  // namespace

EthPhy::EthPhy(Clock& clock, const FaultSet& faults, std::function<bool()> clocked)
    : clock_(clock), faults_(faults), clocked_(std::move(clocked)) {}

void EthPhy::Reset() {
  clock_.Cancel(ready_event_);
  // This also drops the sender's done callback, so a MAC waiting for it stays busy until its own
  // transmitter is reset.
  clock_.Cancel(send_event_);
  clock_.Cancel(rx_event_);
  rx_queue_.clear();
  control_ = 0;
  ready_ = false;
  any_activity_ = false;
}

void EthPhy::StartReady() {
  // A delay already running is not restarted by further control writes.
  if (ready_ || clock_.Pending(ready_event_)) return;
  if (!(control_ & kNrst) || !clocked_() || faults_.Has(Fault::kPhy)) return;
  ready_event_ = clock_.After(kReadyDelay, [this] {
    ready_event_ = Clock::kNoEvent;
    // Asked again because the conditions may have changed during the delay; after a refusal, the
    // next control write or clock change tries again.
    if (!(control_ & kNrst) || !clocked_() || faults_.Has(Fault::kPhy)) return;
    ready_ = true;
    StateChanged();
  });
}

void EthPhy::WriteControl(uint16_t value) {
  const uint16_t old = control_;
  control_ = static_cast<uint16_t>((value & kControlMask) | (old & ~kControlMask));
  if (!(control_ & kNrst)) {
    // Held in reset: not ready, nothing passes.
    clock_.Cancel(ready_event_);
    const bool was = ready_;
    ready_ = false;
    if (was) StateChanged();
    return;
  }
  StartReady();
}

void EthPhy::ClockChanged() {
  if (!clocked_()) {
    clock_.Cancel(ready_event_);
    if (ready_) {
      ready_ = false;
      StateChanged();
    }
    return;
  }
  StartReady();
}

uint16_t EthPhy::Status() const {
  uint16_t s = 0;
  if (ready_) s |= kStatusReady;
  if (ready_ && clocked_()) {
    if (LineRate() == 100'000'000) s |= 1u << 0;
    if (link_) s |= 1u << 1;
    if (Mode() != 0 && Mode() != 2) s |= 1u << 2;
    // any_activity_ keeps the initial last_activity_ from counting as traffic.
    if (link_ && any_activity_ && clock_.Now() - last_activity_ < kActivityTime) s |= 1u << 3;
  }
  return s;
}

bool EthPhy::CanPass() const { return ready_ && link_ && clocked_(); }

SimTime EthPhy::WireTime(size_t n) const {
  // A frame shorter than 60 bytes occupies the line as long as a 60-byte one.
  const uint64_t bytes = std::max(n, kMinFrame) + kOverheadBytes;
  // Rounded up: never faster than the line.
  return (bytes * 8 * kTicksPerSecond + LineRate() - 1) / LineRate();
}

void EthPhy::SetLink(bool up) {
  if (up == link_) return;
  link_ = up;
  if (!up) {
    clock_.Cancel(rx_event_);
    dropped_ += rx_queue_.size();
    rx_queue_.clear();
  }
  StateChanged();
}

void EthPhy::StateChanged() {
  for (auto& cb : state_cbs_) cb();
}

void EthPhy::Send(EthFrame frame, std::function<void()> done) {
  send_event_ = clock_.After(WireTime(frame.size()), [this, frame = std::move(frame), done = std::move(done)] {
    send_event_ = Clock::kNoEvent;
    last_activity_ = clock_.Now();
    any_activity_ = true;
    to_wire_.Call(frame);
    done();
  });
}

void EthPhy::FromWire(EthFrame frame) {
  if (!CanPass()) {
    dropped_++;
    return;
  }
  const SimTime now = clock_.Now();
  // With an empty queue an old rx_free_at_ is disregarded. Otherwise frames follow one another: at
  // time 100 with the line free at 130, a frame lasting 20 arrives at 150.
  const SimTime start = rx_queue_.empty() ? now : std::max(now, rx_free_at_);
  if (start - now > kWireBacklog) {
    overflowed_++;
    return;
  }
  rx_free_at_ = start + WireTime(frame.size());
  rx_queue_.push_back({std::move(frame), rx_free_at_});
  if (!clock_.Pending(rx_event_)) NextFromWire();
}

void EthPhy::NextFromWire() {
  if (rx_queue_.empty()) return;
  rx_event_ = clock_.At(rx_queue_.front().passed, [this] {
    rx_event_ = Clock::kNoEvent;
    EthFrame f = std::move(rx_queue_.front().frame);
    rx_queue_.pop_front();
    last_activity_ = clock_.Now();
    any_activity_ = true;
    // The PHY may have lost its clock or been put in reset while the frame was on its way.
    if (CanPass()) {
      for (auto& cb : arrive_cbs_) cb(f);
      if (to_mac_) to_mac_(f);
    }
    NextFromWire();
  });
}

}  // namespace board
