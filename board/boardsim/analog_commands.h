// Options and scenario command of the analog loop and the NAND flash:
//   --analog-in MV      ADC channel 3's level without the loop-back (0..5000 mV, default 0)
//   --nand-id HEX       five ID bytes of another NAND chip (default ECF1009540)
//   analog-in MV        the same level, during a run
//   expect-nand ROW COLUMN "HEX"   the NAND page ROW holds these bytes from COLUMN on
// The analog loop-back itself is one of the `loopback` lines (uart_commands).
#pragma once
#include <string>

#include "options.h"
#include "scenario.h"

namespace board {

bool IsAnalogOption(const std::string& name);
const char* AnalogOptionValues(const std::string& name);
bool ParseAnalogOption(const std::string& name, const std::string& value, Options& out, std::string& error);
void AddAnalogCommands(ScenarioRunner& runner);

}  // namespace board
