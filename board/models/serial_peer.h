// The device at the far end of a UART's line (a PC's serial port or USB
// adapter): its own baud rate and frame format, bytes sent back to back at
// that rate, and every character its receiver read, errors included. A
// peer set to another rate or format than the board's UART sees garbage,
// as a real one does. Not modelled: modem lines, flow control.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <string_view>
#include <vector>

#include "core/clock.h"
#include "core/listeners.h"
#include "serial_line.h"
#include "core/part.h"

namespace board {

class SerialPeer : public Part {
 public:
  std::string PartName() const override { return "UART1 peer"; }
  static constexpr uint64_t kDefaultBaud = 115200;

  // to_board: the line the peer drives; from_board: the line it listens to.
  SerialPeer(Clock& clock, SerialWire& to_board, SerialWire& from_board);
  SerialPeer(const SerialPeer&) = delete;
  SerialPeer& operator=(const SerialPeer&) = delete;
  ~SerialPeer();

  // New line settings; a character on the way in or out is lost.
  void SetLine(uint64_t baud, const SerialFormat& format);
  uint64_t Baud() const { return baud_; }
  const SerialFormat& Format() const { return format_; }

  // Queues bytes; they leave one frame after the other.
  void Send(std::string_view bytes);
  size_t Queued() const { return queue_.size(); }
  // Each character the peer's receiver read: for the board's life, or while the token lasts.
  void OnReceive(std::function<void(const SerialChar&)> cb) { listeners_.Add(std::move(cb)); }
  [[nodiscard]] Subscription SubscribeReceive(std::function<void(const SerialChar&)> cb) {
    return listeners_.Subscribe(std::move(cb));
  }
  size_t ReceiveListeners() const { return listeners_.Size(); }

 private:
  void SendNext();

  Clock& clock_;
  SerialWire& out_;
  SerialReceiver receiver_;
  uint64_t baud_ = kDefaultBaud;
  SerialFormat format_;
  std::deque<uint8_t> queue_;
  Clock::EventId event_ = Clock::kNoEvent;
  Listeners<const SerialChar&> listeners_;
};

}  // namespace board
