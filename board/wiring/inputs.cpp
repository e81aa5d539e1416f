// Input devices and indicators: five buttons, the rotary encoder, the PS/2
// socket (keyboard or mouse) on its two nets, eight LEDs, the buzzer.
#include "wiring.h"

namespace board {

namespace {
// A pressed button pulls its pin low; the board's pull-ups hold the others high.
constexpr PinWire<Button> kButtonPins[] = {
    {'D', 2, Button::kSelect}, {'D', 3, Button::kUp}, {'D', 4, Button::kDown},
    {'D', 5, Button::kRight},  {'D', 6, Button::kLeft},
};
// LED n lit while its pin is high.
constexpr PinWire<int> kLedPins[] = {{'A', 9, 0},  {'A', 13, 1}, {'C', 8, 2},  {'C', 9, 3},
                                     {'D', 0, 4},  {'D', 7, 5},  {'D', 12, 6}, {'B', 0, 7}};
enum class EncoderLine { kA, kB };
constexpr PinWire<EncoderLine> kEncoderPins[] = {{'A', 10, EncoderLine::kA}, {'A', 12, EncoderLine::kB}};
constexpr PinWire<int> kBuzzerPin = {'B', 2, 0};
// The PS/2 socket's lines: open collector, with the board's pull-up resistors.
struct NetWire {
  const char* net;
  char port;
  int pin;
};
constexpr NetWire kPs2Nets[] = {{"PS2_CLK", 'E', Ps2Device::kClockPin}, {"PS2_DATA", 'E', Ps2Device::kDataPin}};

// The pins of a table, indexed by each record's line.
template <class L, size_t N>
std::array<PortPin, N> PinsOf(Board& b, const PinWire<L> (&table)[N]) {
  std::array<PortPin, N> pins{};
  for (const PinWire<L>& w : table) pins.at(static_cast<size_t>(w.line)) = b.Pin(w.port, w.pin);
  return pins;
}
}  // namespace

void WireInputs(Board& b, const BoardConfig& config) {
  for (const NetWire& w : kPs2Nets) b.GetPort(w.port).Attach(w.pin, b.MakeNet(w.net, true));
  Net& ps2_clk = *b.FindNet("PS2_CLK");
  Net& ps2_data = *b.FindNet("PS2_DATA");
  b.Make<Buttons>(b.GetClock(), PinsOf(b, kButtonPins));
  const auto encoder = PinsOf(b, kEncoderPins);
  b.Make<RotaryEncoder>(b.GetClock(), encoder[0], encoder[1]);
  b.Make<Ps2Keyboard>(b.GetClock(), ps2_clk, ps2_data);
  b.Make<Ps2Mouse>(b.GetClock(), ps2_clk, ps2_data, b.Faults());
  b.Make<Leds>(b.GetClock(), PinsOf(b, kLedPins));
  b.Make<Buzzer>(b.GetClock(), b.Pin(kBuzzerPin.port, kBuzzerPin.pin));
  b.PlugPs2(config.ps2);
}

}  // namespace board
