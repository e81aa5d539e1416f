// Module tests of the input and indicator drivers: the program's vector
// table with the tick and both capture handlers of the firmware, and
// readings of the board's input and indicator models.
#pragma once
#include <cstdint>
#include <vector>

#include "board.h"
#include "module_harness.h"

namespace test {

// TIMER3 (tick), TIMER1 (PS/2 clock) and TIMER4 (encoder) handlers.
board::FunctionProgram::Vectors InputVectors();

// Hands the PS/2 driver to the keyboard (1) or the mouse (2). wnd_choose
// stays in the module library (this harness is built position-independent,
// so the test binary takes no copy of it) and starts every run at its reset
// value, the keyboard, with the other module statics; a run that wants the
// mouse calls this after each start.
void ChoosePs2(uint8_t choice);

// The console's drivers as start-up brings them up (clock, tick, buttons,
// LCD, calendar, keyboard, encoder, buzzer), then the console, no window yet.
void StartConsole();

// Whether LED n is lit at time t, from the LED model's history (pins start low).
bool LedAt(board::Board& b, int n, board::SimTime t);

// Times in whole milliseconds, for messages and comparisons.
inline double Ms(board::SimTime t) { return static_cast<double>(t) / static_cast<double>(board::kTicksPerMs); }

}  // namespace test
