#include "line_transceiver.h"

namespace board {

LineTransceiver::LineTransceiver(std::string name, Port& port, int tx_pin, int rx_pin, std::optional<int> enable_pin)
    : name_(std::move(name)), port_(port), tx_pin_(tx_pin), rx_pin_(rx_pin), enable_pin_(enable_pin) {
  // The transceiver's input pull-up: an undriven transmit pin idles high.
  port_.Drive(tx_pin_, true);
  port_.OnChange(tx_pin_, [this](bool) { Update(); });
  if (enable_pin_) port_.OnChange(*enable_pin_, [this](bool) { Update(); });
  Update();
}

bool LineTransceiver::LineLevel() const {
  if (enable_pin_ && !port_.Level(*enable_pin_)) return true;
  return port_.Level(tx_pin_);
}

void LineTransceiver::SetLoopback(bool plugged) {
  loopback_ = plugged;
  Update();
}

void LineTransceiver::Update() { port_.Drive(rx_pin_, loopback_ ? LineLevel() : true); }

}  // namespace board
