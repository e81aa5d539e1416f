/*
 * Drives one wire and listens to another at its own rate and format. Characters read go straight
 * to the listeners, while outgoing bytes wait in a queue that a clock event drains one frame at a
 * time.
 */
#include "serial_peer.h"

namespace board {

SerialPeer::SerialPeer(Clock& clock, SerialWire& to_board, SerialWire& from_board)
    : clock_(clock), out_(to_board), receiver_(clock, from_board) {
  receiver_.OnChar([this](const SerialChar& c) {
    listeners_.Call(c);
  });
  receiver_.Configure(format_, BitPeriod::FromBaud(baud_));
  receiver_.SetEnabled(true);
}

SerialPeer::~SerialPeer() { clock_.Cancel(event_); }

void SerialPeer::SetLine(uint64_t baud, const SerialFormat& format) {
  baud_ = baud;
  format_ = format;
  receiver_.Configure(format_, BitPeriod::FromBaud(baud_));
}

void SerialPeer::Send(std::string_view bytes) {
  queue_.insert(queue_.end(), bytes.begin(), bytes.end());
  // A pending event means a frame still occupies the line; the SendNext it runs will take these
  // bytes in turn.
  if (!clock_.Pending(event_)) SendNext();
}

void SerialPeer::SendNext() {
  event_ = Clock::kNoEvent;
  if (queue_.empty() || baud_ == 0) return;
  const uint8_t byte = queue_.front();
  queue_.pop_front();
  const BitPeriod period = BitPeriod::FromBaud(baud_);
  out_.PostFrame(clock_.Now(), period, FrameLevels(byte, format_));
  event_ = clock_.After(period.HalfBits(2 * format_.FrameBits()), [this] { SendNext(); });
}

}  // namespace board
