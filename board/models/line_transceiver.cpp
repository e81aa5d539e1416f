/*
 * Drives the receive pin from the transmit pin when a loop-back plug is fitted, and updates it on
 * each pin or plug change.
 */
#include "line_transceiver.h"

namespace board {

LineTransceiver::LineTransceiver(std::string name, PortPin tx, PortPin rx, std::optional<PortPin> enable)
    : name_(std::move(name)), tx_(tx), rx_(rx), enable_(enable) {
  // The transceiver's input pull-up: an undriven transmit pin idles high.
  tx_.Drive(true);
  tx_.OnChange([this](bool) { Update(); });
  if (enable_) enable_->OnChange([this](bool) { Update(); });
  Update();
}

bool LineTransceiver::LineLevel() const {
  // A disabled driver leaves the line at its idle high level.
  if (enable_ && !enable_->Level()) return true;
  return tx_.Level();
}

void LineTransceiver::SetLoopback(bool plugged) {
  loopback_ = plugged;
  Update();
}

// Without the plug the receiver sees an idle line.
void LineTransceiver::Update() { rx_.Drive(loopback_ ? LineLevel() : true); }

}  // namespace board
