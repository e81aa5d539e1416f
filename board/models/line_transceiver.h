// A line transceiver on port pins, as the board's RS485 and CAN drivers
// are wired: the driver puts the transmit pin's level on the line while it
// is enabled; the receiver's output drives the receive pin. With the
// loop-back plug in, the receiver reads the board's own line; without it,
// it sees an idle line and reads 1 (fail-safe RS485 receiver, recessive CAN
// bus). Not modelled: other nodes on the bus, bus timing, arbitration, the
// CAN transceiver's own echo of the bus without the plug.
#pragma once
#include <optional>
#include <string>

#include "port.h"
#include "core/part.h"

namespace board {

class LineTransceiver : public Part {
 public:
  // enable_pin: driver enable (RS485 DE); none: the driver is always on.
  LineTransceiver(std::string name, PortPin tx, PortPin rx, std::optional<PortPin> enable = std::nullopt);
  const std::string& Name() const { return name_; }
  std::string PartName() const override { return name_; }
  void SetLoopback(bool plugged);
  bool Loopback() const { return loopback_; }
  // Level on the board's own line: the transmit pin while driven, else idle 1.
  bool LineLevel() const;

 private:
  void Update();

  std::string name_;
  PortPin tx_, rx_;
  std::optional<PortPin> enable_;
  bool loopback_ = false;
};

}  // namespace board
