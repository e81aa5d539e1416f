// Serial lines. UART1 reaches its line through PC3 (TX) and PC4 (RX) in
// their main function, a PC's serial port at the far end. UART2 has no pins
// modelled and nothing at the far end. RS485: PC10 driver enable, PC13
// transmit, PC14 receive. CAN: PC12 transmit, PC11 receive.
#include <array>

#include "wiring.h"

namespace board {

namespace {
struct UartBlock {
  int number;
  unsigned gate;
  int irq;
  char port;  // 0: no pins
  int tx_pin, rx_pin;
};
constexpr UartBlock kUarts[] = {{1, 6, 6, 'C', 3, 4}, {2, 7, 7, 0, 0, 0}};
constexpr uint32_t kMainFunction = 1;

struct TransceiverWire {
  const char* name;
  char port;
  int tx_pin, rx_pin, enable_pin;  // enable -1: always driving
};
constexpr TransceiverWire kTransceivers[] = {{"rs485", 'C', 13, 14, 10}, {"can", 'C', 12, 11, -1}};
}  // namespace

void WireSerial(Board& b, const BoardConfig&) {
  RstClk& rst = b.GetRstClk();
  // One wire each way per UART: its TX line, its RX line.
  auto& wires = b.Keep<std::array<SerialWire, 2 * std::size(kUarts)>>();
  for (size_t i = 0; i < std::size(kUarts); i++) {
    const UartBlock& u = kUarts[i];
    Uart::Wiring wiring{wires[2 * i], wires[2 * i + 1]};
    if (u.port) {
      Port& port = b.GetPort(u.port);
      wiring.tx_routed = [&port, pin = u.tx_pin] { return port.Func(pin) == kMainFunction; };
      wiring.rx_routed = [&port, pin = u.rx_pin] { return port.Func(pin) == kMainFunction; };
    }
    Uart& uart = b.Make<Uart>(u.number, b.GetClock(), [&rst, n = u.number] { return rst.UartClockHz(n); }, wiring,
                              b.Log());
    uart.SetTracer(b.Trace());
    b.Map(GateBase(u.gate), kBlockSize, uart, GatedWords(u.gate));
    b.ConnectIrq(uart.Irq(), u.irq);
  }
  b.Make<SerialPeer>(b.GetClock(), wires[1], wires[0]);
  for (const TransceiverWire& t : kTransceivers)
    b.Make<LineTransceiver>(t.name, b.Pin(t.port, t.tx_pin), b.Pin(t.port, t.rx_pin),
                            t.enable_pin < 0 ? std::nullopt : std::optional<PortPin>(b.Pin(t.port, t.enable_pin)));
}

}  // namespace board
