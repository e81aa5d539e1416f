// The operator's inputs and the indicators, for scenarios and front-ends.
//
// The inputs themselves are records of the catalogue (catalogue/inputs.cpp);
// here: expect-led N on|off, and the functions the records and the terminal
// keys give inputs with.
#pragma once
#include <optional>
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
// Empty when the PS/2 socket holds `wanted`, else what it holds and the option that plugs it.
std::string Ps2NotPlugged(Board& board, Ps2Plug wanted);
std::string CheckKeyName(std::string_view name);
std::string CheckTypedText(std::string_view text);
std::optional<Ps2Plug> ParsePs2Plug(std::string_view name);
// An LED by its number, 0-7.
Arg LedArg();

}  // namespace board
