#include "wiring.h"

namespace board {

std::span<const Subsystem> Subsystems() {
  static constexpr Subsystem kSubsystems[] = {
      {"core blocks", WireCoreBlocks},  // clock controller, ports, timers, watchdog, backup domain
      {"display", WireDisplay},         // MT-12864J LCD
      {"inputs", WireInputs},           // buttons, encoder, PS/2 socket, LEDs, buzzer
      {"serial", WireSerial},           // UARTs, UART1's far end, RS485 and CAN transceivers
  };
  return kSubsystems;
}

}  // namespace board
