// Scenario command for the microSD socket:
//   card eject|insert   take the card out / put it back (it starts again from power-up)
#pragma once
#include "scenario.h"

namespace board {

void AddStorageCommands(ScenarioRunner& runner);

}  // namespace board
