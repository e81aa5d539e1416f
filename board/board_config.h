// What the command line decides for the board's parts. Each subsystem adds
// the fields its wiring reads; the defaults are the board as it ships.
#pragma once
#include "core/faults.h"

namespace board {

// What sits in the PS/2 socket.
enum class Ps2Plug { kKeyboard, kMouse, kNone };

struct BoardConfig {
  FaultSet faults;
  Ps2Plug ps2 = Ps2Plug::kKeyboard;
};

}  // namespace board
