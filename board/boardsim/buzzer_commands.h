// Scenario command for the buzzer (the key click of every input, tones):
//   expect-buzzer N [MIN MAX]  N sounds began since the last expect-buzzer line (or the start),
//                              each lasting MIN to MAX; runs on until the buzzer is quiet (at most 5 s)
#pragma once
#include "scenario.h"

namespace board {

void AddBuzzerCommands(ScenarioRunner& runner);

}  // namespace board
