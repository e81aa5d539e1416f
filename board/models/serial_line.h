// One direction of an asynchronous serial line: the levels a transmitter
// puts on the wire over time (idle high, start bit, 5-8 data bits LSB
// first, parity, stop bits), and a receiver that samples them at its own
// bit rate and format as a UART does: a frame starts at a falling edge (or a
// low level once it looks for one), each bit is read at its middle, only the
// first stop bit is checked, an all-low frame is a break, after which it
// waits for the line to go high. A receiver at another rate or format than
// the transmitter therefore reads what a real one would: other bits,
// framing and parity errors, breaks. Not modelled: noise, the majority vote
// of 16x oversampling, line delay.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/clock.h"

namespace board {

struct SerialFormat {
  enum class Parity { None, Even, Odd, Zero, One };
  unsigned data_bits = 8;  // 5..8
  Parity parity = Parity::None;
  unsigned stop_bits = 1;  // 1 or 2
  unsigned FrameBits() const { return 1 + data_bits + (parity == Parity::None ? 0 : 1) + stop_bits; }
  std::string Describe() const;  // "8N1", "7E2", ...
  bool operator==(const SerialFormat&) const = default;
};

// "8N1", "7E2", "8O1", "8M1" (mark: parity bit 1), "8S1" (space: 0); nullopt otherwise.
std::optional<SerialFormat> ParseSerialFormat(const std::string& text);

// The length of one bit: num / den master-clock ticks, kept as a ratio so
// that long frames do not drift.
struct BitPeriod {
  uint64_t num = 0;
  uint64_t den = 1;
  static BitPeriod FromBaud(uint64_t baud);
  bool Valid() const { return num != 0 && den != 0; }
  // Ticks in `halves` half bits, rounded to the nearest tick.
  SimTime HalfBits(uint64_t halves) const;
  double Baud() const;
};

// Line levels of one frame carrying `byte`, one per bit, start bit first.
std::vector<bool> FrameLevels(uint8_t byte, const SerialFormat& format);

struct SerialChar {
  uint8_t data = 0;
  bool framing_error = false;
  bool parity_error = false;
  bool brk = false;
  bool operator==(const SerialChar&) const = default;
};

class SerialWire {
 public:
  // Level of the line at time t; high while idle.
  bool LevelAt(SimTime t) const;
  // First time at or after t at which the line is at `level`, if known yet.
  std::optional<SimTime> FirstAt(SimTime t, bool level) const;
  // A transmitter starts a frame at `start`; the levels follow bit by bit.
  void PostFrame(SimTime start, const BitPeriod& period, const std::vector<bool>& levels);
  // A transmitter holds the line low from t (a break), or lets it go high.
  void SetBreak(SimTime t, bool on);
  bool Break() const { return break_; }
  // The receiver on this wire: told after every post.
  void OnPost(std::function<void()> cb) { listener_ = std::move(cb); }
  // Levels before t are no longer needed.
  void Forget(SimTime t);

 private:
  void Put(SimTime t, bool level);
  void Notify() {
    if (listener_) listener_();
  }
  std::deque<std::pair<SimTime, bool>> edges_;  // time order; each changes the level
  bool break_ = false;
  std::function<void()> listener_;
};

class SerialReceiver {
 public:
  SerialReceiver(Clock& clock, SerialWire& wire);
  ~SerialReceiver();
  SerialReceiver(const SerialReceiver&) = delete;
  SerialReceiver& operator=(const SerialReceiver&) = delete;

  // A new rate or format drops a frame being received; hunting starts anew.
  void Configure(const SerialFormat& format, const BitPeriod& period);
  void SetEnabled(bool enabled);
  bool Enabled() const { return enabled_; }
  const SerialFormat& Format() const { return format_; }
  const BitPeriod& Period() const { return period_; }
  // Each received character, at the time of its stop-bit sample.
  void OnChar(std::function<void(const SerialChar&)> cb) { deliver_ = std::move(cb); }

 private:
  void Restart();
  void Hunt();
  void Sample();

  Clock& clock_;
  SerialWire& wire_;
  SerialFormat format_;
  BitPeriod period_;
  bool enabled_ = false;
  SimTime hunt_from_ = 0;
  bool wait_high_ = false;
  SimTime start_ = 0;
  Clock::EventId event_ = Clock::kNoEvent;
  std::function<void(const SerialChar&)> deliver_;
};

}  // namespace board
