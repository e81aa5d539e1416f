// The on-chip Ethernet PHY and the wire beyond it: PHY_Control (nRST,
// MODE, PHYADD), PHY_Status (READY, LED0..LED3), the link, and one frame at
// a time each way at the line rate of the MODE code. READY comes
// kReadyDelay after nRST is released while the PHY clock (ETH_CLOCK's
// PHY_CLK_EN with the 25 MHz oscillator running) is on, never with the
// `phy` fault. Reset: PHY_Control = 0 (PHY held in reset, PHYADD 0, MODE 0).
// MODE 0/1: 10 Mbit/s half/full duplex, 2/3: 100 Mbit/s, 4..7 (auto-
// negotiation): 100 Mbit/s. LEDs: LED0 100 Mbit/s, LED1 link, LED2 full
// duplex, LED3 activity (lit kActivityTime after a frame).
// The wire from the far end carries one frame after another at the line
// rate (preamble and inter-packet gap included). The far end's queue before
// it holds at most kWireBacklog of wire time: a frame beyond that, as from a
// flood faster than the line, is dropped at the wire and counted.
// Not modelled: MDIO registers, collisions and half-duplex back-off, FX.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "core/clock.h"
#include "core/listeners.h"
#include "core/faults.h"
#include "core/part.h"

namespace board {

using EthFrame = std::vector<uint8_t>;

class EthPhy : public Part {
 public:
  static constexpr SimTime kReadyDelay = Micros(500);
  static constexpr SimTime kActivityTime = Millis(50);
  // Preamble with start delimiter, frame check sequence, inter-packet gap.
  static constexpr unsigned kOverheadBytes = 8 + 4 + 12;
  // Wire time the far end may have queued before its frames are dropped.
  static constexpr SimTime kWireBacklog = Millis(4);
  static constexpr uint16_t kControlMask = 0xFBDF;  // MDI (bit 5) is read-only; bit 10 reserved

  // clocked: whether the PHY clock runs.
  EthPhy(Clock& clock, const FaultSet& faults, std::function<bool()> clocked);

  std::string PartName() const override { return "ETH_PHY"; }
  void ChipReset() override { Reset(); }
  void Reset();
  uint16_t Control() const { return control_; }
  void WriteControl(uint16_t value);
  uint16_t Status() const;
  bool Ready() const { return ready_; }
  unsigned Mode() const { return (control_ >> 1) & 7u; }
  // Line rate of the current mode, bits per second.
  uint64_t LineRate() const { return Mode() < 2 ? 10'000'000 : 100'000'000; }
  // Frames can pass: PHY ready and clocked, link up.
  bool CanPass() const;
  // Time a frame of n bytes (without FCS) takes on the wire.
  SimTime WireTime(size_t n) const;
  // The clock or the oscillator changed: READY follows.
  void ClockChanged() override;
  // The phy fault taken back: a released PHY gets ready now.
  void FaultsChanged() override { StartReady(); }

  void SetLink(bool up);
  bool LinkUp() const { return link_; }

  // The MAC sends: the frame is on the wire after its wire time, then
  // done() runs. While frames cannot pass the MAC must wait.
  void Send(EthFrame frame, std::function<void()> done);
  bool Sending() const { return send_event_ != Clock::kNoEvent; }
  // A frame from the far end, delivered to the MAC after its wire time;
  // frames queue on the wire one after another, at most kWireBacklog of
  // them. Dropped while the link is down, or when the queue is full.
  void FromWire(EthFrame frame);
  void OnReceive(std::function<void(const EthFrame&)> cb) { to_mac_ = std::move(cb); }
  // Every frame from the far end that reaches the MAC.
  void OnArrive(std::function<void(const EthFrame&)> cb) { arrive_cbs_.push_back(std::move(cb)); }
  // Everything the board puts on the wire.
  void OnTransmit(std::function<void(const EthFrame&)> cb) { to_wire_.Add(std::move(cb)); }
  [[nodiscard]] Subscription SubscribeTransmit(std::function<void(const EthFrame&)> cb) {
    return to_wire_.Subscribe(std::move(cb));
  }
  size_t TransmitListeners() const { return to_wire_.Size(); }
  // The link or READY changed (the MAC re-checks its transmitter).
  void OnStateChange(std::function<void()> cb) { state_cbs_.push_back(std::move(cb)); }

  // Frames from the far end lost while nothing could pass (link down, PHY not ready).
  uint64_t DroppedFromWire() const { return dropped_; }
  // Frames from the far end the wire could not carry (its queue was full).
  uint64_t DroppedAtLineRate() const { return overflowed_; }

 private:
  void StateChanged();
  void StartReady();
  void NextFromWire();

  Clock& clock_;
  const FaultSet& faults_;
  std::function<bool()> clocked_;
  uint16_t control_ = 0;
  bool ready_ = false;
  bool link_ = true;
  SimTime last_activity_ = 0;
  bool any_activity_ = false;
  Clock::EventId ready_event_ = Clock::kNoEvent;
  Clock::EventId send_event_ = Clock::kNoEvent;
  Clock::EventId rx_event_ = Clock::kNoEvent;
  struct OnWire {
    EthFrame frame;
    SimTime passed;  // when its last bit has reached the PHY
  };
  std::deque<OnWire> rx_queue_;
  SimTime rx_free_at_ = 0;  // when the last queued frame has passed
  uint64_t dropped_ = 0, overflowed_ = 0;
  std::function<void(const EthFrame&)> to_mac_;
  Listeners<const EthFrame&> to_wire_;
  std::vector<std::function<void(const EthFrame&)>> arrive_cbs_;
  std::vector<std::function<void()>> state_cbs_;
};

}  // namespace board
