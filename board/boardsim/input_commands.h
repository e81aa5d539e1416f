// The operator's inputs and the indicators, for scenarios and front-ends.
//
// Scenario commands (names are checked before anything runs):
//   press BUTTON [TIME]      SELECT UP DOWN LEFT RIGHT: held TIME (default 150ms), then released
//   hold BUTTON / release BUTTON
//   turn +N|-N [INTERVAL]    encoder detents, one every INTERVAL (default 500ms)
//   key NAME                 PS/2 keyboard: one key stroke (a, A, 1, ENTER, ESC, UP, F1, KP5, ...)
//   type "TEXT"              PS/2 keyboard: the text key by key (\n Enter, \t Tab, \b Backspace, \x1b Esc)
//   mouse DX DY [L][R][M]    PS/2 mouse: one movement packet (X right, Y up; buttons held)
//   expect-led N on|off      LED N (0-7)
// Each input command returns when the input has been given in full.
#pragma once
#include <string>
#include <string_view>

#include "board.h"
#include "scenario.h"

namespace board {

void AddInputCommands(ScenarioRunner& runner);

// For front-ends such as the live LCD view: each input is scheduled on the
// board's clock and plays out while the run goes on; the call returns at
// once. False, with a one-line reason in `error`, when it cannot be given.
inline constexpr SimTime kButtonPress = Millis(150);
void TapButton(Board& board, Button button, SimTime hold = kButtonPress);
void TurnEncoder(Board& board, int detents, SimTime interval = RotaryEncoder::kSlowTurn);
bool PressKey(Board& board, std::string_view name, std::string& error);
bool TypeText(Board& board, std::string_view text, std::string& error);
bool MoveMouse(Board& board, int dx, int dy, bool left, bool right, bool middle, std::string& error);
// Whether the inputs given so far have all been played out.
bool InputsDone(Board& board);

}  // namespace board
