// The MT-12864J LCD on port pins.
#include "wiring.h"

namespace board {

namespace {
using L = Mt12864j::Line;
// D0-D7 on PB8-PB15, R/W PB1, RES PB3, E PF13, backlight PF14, A0 PF15,
// chip selects PD8 (columns 0-63) and PD11 (columns 64-127).
constexpr PinWire<L> kLcdPins[] = {
    {'B', 1, L::kRw},          {'B', 3, L::kRes},        {'F', 13, L::kE},         {'F', 14, L::kBacklight},
    {'F', 15, L::kA0},         {'D', 8, L::kCs0},        {'D', 11, L::kCs1},       {'B', 8, L::kD0},
    {'B', 9, L::kD1},          {'B', 10, L::kD2},        {'B', 11, L::kD3},        {'B', 12, L::kD4},
    {'B', 13, L::kD5},         {'B', 14, L::kD6},        {'B', 15, L::kD7},
};
}  // namespace

void WireDisplay(Board& b, const BoardConfig&) {
  Mt12864j& lcd = b.Make<Mt12864j>(b.GetClock(), b.Log());
  lcd.SetTracer(b.Trace());
  for (const PinWire<L>& w : kLcdPins) {
    Port& port = b.GetPort(w.port);
    port.OnChange(w.pin, [&lcd, line = w.line](bool level) { lcd.Set(line, level); });
    lcd.Set(w.line, port.Level(w.pin));
  }
}

}  // namespace board
