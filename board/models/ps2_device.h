// A device in the board's PS/2 socket: the clock and data nets (PE5 and PE8
// on the board), both open-collector: either side pulls a line low or lets
// go of it, and the board's pull-up resistors hold a released line high. The device clocks
// both directions. Device to host: 11-bit frames (start 0, eight data bits
// least significant first, odd parity, stop 1), data changed while the clock
// is high, taken by the host on the falling edges; a host holding the clock
// low (inhibit) before the 10th clock aborts the frame, which is sent again
// once the clock has been high for 50 us. Host to device: a request to send
// (the host holds the clock low for at least 100 us and has the data line
// low when it lets the clock go), bits taken on the rising edges, stop bit,
// acknowledge bit. Not modelled: line capacitance and rise times, the host
// aborting a request half-way.
#pragma once
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/net.h"
#include "core/part.h"

namespace board {

class Ps2Device : public Part {
 public:
  static constexpr int kClockPin = 5, kDataPin = 8;  // the socket's lines on port E
  // Device-to-host clock: 40 us low, 40 us high (12.5 kHz); data changes
  // in the middle of the high time.
  static constexpr SimTime kHalfPeriod = Micros(40);
  // While the host sends: 50 us low, 50 us high (10 kHz).
  static constexpr SimTime kRxHalfPeriod = Micros(50);
  static constexpr SimTime kByteGap = Micros(200);           // between the frames of a sequence
  static constexpr SimTime kRtsMinLow = Micros(100);         // clock low this long starts a request
  static constexpr SimTime kRtsResponse = Micros(5);         // released clock to the device's first clock
  static constexpr SimTime kInhibitRecovery = Micros(50);    // clock high this long before a retry
  static constexpr SimTime kAnswerDelay = Micros(500);       // command acknowledged to first answer byte

  struct HostByte {
    uint8_t value;
    bool parity_ok;
    SimTime at;
  };

  Ps2Device(Clock& clock, Net& clock_line, Net& data_line);
  virtual ~Ps2Device() = default;
  Ps2Device(const Ps2Device&) = delete;
  Ps2Device& operator=(const Ps2Device&) = delete;
  virtual std::string Name() const = 0;
  std::string PartName() const override { return Name(); }

  // Plugged into the socket, or not (an unplugged device leaves the lines alone).
  void Plug(bool plugged);
  bool Plugged() const { return plugged_; }
  // Power came back (the board was switched off and on): the device starts over.
  void PowerOn() override;

  // Queues bytes for the host (none while unplugged or failed); with
  // `bad_parity` their parity bits are wrong.
  void Send(const std::vector<uint8_t>& bytes, bool bad_parity = false);
  // Nothing queued or in flight, in either direction.
  bool LinesIdle() const { return state_ == State::kIdle && out_.empty(); }
  // Host-to-device bytes received, in order.
  const std::vector<HostByte>& FromHost() const { return from_host_; }
  // Device-to-host frames completed (aborted ones not counted).
  uint64_t FramesSent() const { return frames_sent_; }
  // Frames aborted by the host holding the clock low.
  uint64_t FramesAborted() const { return frames_aborted_; }

 protected:
  // A correctly framed byte from the host with good parity; answer with Send.
  virtual void OnHostByte(uint8_t value) = 0;
  // Whether the device answers on the lines at all (a fault may say no).
  virtual bool Present() const { return plugged_; }
  // Drops queued output, as a device does when a command arrives.
  void ClearOutput();
  Clock& clock_;

 private:
  enum class State { kIdle, kSending, kReceiving };
  void PullClock(bool low);
  void PullData(bool low);
  bool ClockLine() const { return clock_line_.Level(); }
  bool DataLine() const { return data_line_.Level(); }
  void OnClockChange(bool level);
  void TryToSend();
  void ScheduleSend(SimTime delay);
  void TxData();
  void TxFall();
  void TxRise();
  void AbortFrame();
  void RxFall();
  void RxRise();
  void RxAck();
  void Finish();
  void Later(SimTime delay, void (Ps2Device::*step)());

  Net& clock_line_;
  Net& data_line_;
  Net::DriverId clock_driver_, data_driver_;
  bool plugged_ = false;
  bool pull_clock_ = false, pull_data_ = false;
  State state_ = State::kIdle;
  std::deque<uint16_t> out_;  // 11-bit frames, bit 0 first
  int bit_ = 0;
  uint16_t rx_ = 0;
  std::optional<SimTime> host_low_since_;
  Clock::EventId step_event_ = Clock::kNoEvent;
  Clock::EventId send_event_ = Clock::kNoEvent;
  std::vector<HostByte> from_host_;
  uint64_t frames_sent_ = 0, frames_aborted_ = 0;
};

// Odd parity bit for a byte: 1 when the byte has an even number of 1 bits.
constexpr bool Ps2Parity(uint8_t b) {
  int ones = 0;
  for (int i = 0; i < 8; i++) ones += (b >> i) & 1;
  return (ones % 2) == 0;
}

}  // namespace board
