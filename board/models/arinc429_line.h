// ARINC 429 words on the board's lines, and one channel's connector: the
// transmit line the chip drives, the receive line it listens to, the
// loop-back plug that joins them and a tester that can send on the receive
// line. A word is delivered whole when its last bit has ended.
// Not modelled: line voltages (high, null, low), noise, slopes, two
// transmitters on one line at once.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/listeners.h"
#include "core/part.h"

namespace board {

struct Arinc429Word {
  uint32_t bits;      // bit 0 is the first bit of the label, bit 31 the parity bit
  SimTime start;      // first bit on the line
  SimTime end;        // last bit ended
  SimTime bit_ticks;  // length of one bit
};

// Bit timing of the chip's ARINC blocks: the reference clock is HCLK / DIV,
// a bit lasts 12 reference periods at the high rate and 96 at the low one,
// so DIV 80 at 96 MHz gives 100 kHz and 12.5 kHz. 0 when DIV is 0 (stopped).
SimTime Arinc429BitTicks(uint64_t hclk_hz, uint32_t div, bool low_rate);
inline constexpr unsigned kArinc429WordBits = 32;
inline constexpr unsigned kArinc429GapBits = 4;  // the least gap between two words

// The word with bit 31 replaced by the parity bit that makes the number of
// ones odd (odd) or even.
uint32_t Arinc429WithParity(uint32_t bits, bool odd);

class Arinc429Connector : public Part {
 public:
  // Rate of the tester's transmitter: 100 kHz.
  static constexpr SimTime kTesterBitTicks = kTicksPerSecond / 100'000;

  Arinc429Connector(std::string name, Clock& clock) : name_(std::move(name)), clock_(clock) {}
  std::string PartName() const override { return name_; }

  // The chip's transmitter finished a word on the transmit line.
  void Transmitted(const Arinc429Word& word);
  // Watchers of the transmit line (scenario expectations, front-ends).
  void OnTransmit(std::function<void(const Arinc429Word&)> cb) { watchers_.Add(std::move(cb)); }
  [[nodiscard]] Subscription SubscribeTransmit(std::function<void(const Arinc429Word&)> cb) {
    return watchers_.Subscribe(std::move(cb));
  }
  size_t TransmitListeners() const { return watchers_.Size(); }
  // The chip's line receiver.
  void ConnectReceiver(std::function<void(const Arinc429Word&)> rx) { receiver_ = std::move(rx); }

  void SetLoopback(bool plugged) { loopback_ = plugged; }
  bool Loopback() const { return loopback_; }
  // The tester sends a word on the receive line, after any word it is still sending.
  void Send(uint32_t bits);

 private:
  void Receive(const Arinc429Word& word);

  std::string name_;
  Clock& clock_;
  bool loopback_ = false;
  SimTime tester_free_at_ = 0;
  Listeners<const Arinc429Word&> watchers_;
  std::function<void(const Arinc429Word&)> receiver_;
};

}  // namespace board
