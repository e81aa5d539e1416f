// Input devices and indicators: five buttons on PD2-PD6, the encoder on
// PA10/PA12, the PS/2 socket (keyboard or mouse) on its two nets, eight
// LEDs, the buzzer on PB2.
#include "wiring.h"

namespace board {

namespace {
// The PS/2 socket's lines: open collector, with the board's pull-up resistors.
struct NetWire {
  const char* net;
  char port;
  int pin;
};
constexpr NetWire kPs2Nets[] = {{"PS2_CLK", 'E', Ps2Device::kClockPin}, {"PS2_DATA", 'E', Ps2Device::kDataPin}};
}  // namespace

void WireInputs(Board& b, const BoardConfig& config) {
  for (const NetWire& w : kPs2Nets) b.GetPort(w.port).Attach(w.pin, b.MakeNet(w.net, true));
  Net& ps2_clk = *b.FindNet("PS2_CLK");
  Net& ps2_data = *b.FindNet("PS2_DATA");
  b.Make<Buttons>(b.GetClock(), b.GetPort('D'));
  b.Make<RotaryEncoder>(b.GetClock(), b.GetPort('A'));
  b.Make<Ps2Keyboard>(b.GetClock(), ps2_clk, ps2_data);
  b.Make<Ps2Mouse>(b.GetClock(), ps2_clk, ps2_data, b.Faults());
  b.Make<Leds>(b.GetClock(), [&b](char p) -> Port& { return b.GetPort(p); });
  b.Make<Buzzer>(b.GetClock(), b.GetPort('B'));
  b.PlugPs2(config.ps2);
}

}  // namespace board
