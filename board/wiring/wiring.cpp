#include "wiring.h"

namespace board {

std::span<const Subsystem> Subsystems() {
  static constexpr Subsystem kSubsystems[] = {
      {"core blocks", WireCoreBlocks},  // clock controller, ports, timers, watchdog, backup domain
      {"display", WireDisplay},         // MT-12864J LCD
      {"inputs", WireInputs},           // buttons, encoder, PS/2 socket, LEDs, buzzer
      {"serial", WireSerial},           // UARTs, UART1's far end, RS485 and CAN transceivers
      {"arinc", WireArinc},             // ARINC 429 transmitter, receiver, connectors of channels 3 and 4
      {"analog", WireAnalog},           // ADC, DAC, the analog loop-back and input level
      {"nand", WireNand},               // external bus controller and the NAND flash on it
      {"storage", WireStorage},         // SSP1, chip-select decoder, microSD card
      {"function board", WireFuncBoard},  // I2C chips on PE3/PE4; memories and expander on the decoder
      {"ethernet", WireEthernet},       // Ethernet controller, packet buffer and PHY
  };
  return kSubsystems;
}

}  // namespace board
