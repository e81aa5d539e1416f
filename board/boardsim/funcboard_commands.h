// Options and scenario commands of the function board:
//   sensor NAME VALUE (and --sensor NAME=VALUE) is a record of the catalogue; its checks are here:
//                         pressure (Pa, 30000..110000, default 101325), temperature (degC, -40..85, default 25;
//                         the BMP085 and the DS1621S alike), current (mA, 0..20000, default 0)
//   expect-expander WORD  the levels of the MCP23S18's output pins (port A low byte, port B high byte; inputs
//                         such as B7 are not compared)
//   memory PART ADDRESS "HEX"         loads bytes into eeprom, mram, fram or sflash (as a programmer would)
//   expect-memory PART ADDRESS "HEX"  the bytes the memory holds from that address
//   expect-ds1339 REG "HEX"  the DS1339's registers from REG (hex, 00-10) on hold these bytes
#pragma once
#include <string>
#include <string_view>

#include "scenario.h"

namespace board {

inline constexpr const char* kSensorNames = "pressure (Pa), temperature (degC), current (mA)";
bool IsSensor(std::string_view name);
// Empty when VALUE is within the sensor's range, else the message.
std::string CheckSensor(std::string_view name, std::string_view value);
void ApplySensor(std::string_view name, std::string_view value, BoardConfig& config);
void ApplySensor(std::string_view name, std::string_view value, Board& board);
void AddFuncBoardCommands(ScenarioRunner& runner);

}  // namespace board
