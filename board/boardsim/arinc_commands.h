// Scenario commands about the ARINC 429 lines of channels 3 and 4:
//   arinc-send CH WORD                     a tester sends WORD (32 bits as given, 100 kHz) on the
//                                          receive line of channel CH
//   expect-arinc CH WORD [TIMEOUT]         the next word transmit channel CH sent (since the last
//                                          expect-arinc on CH) is WORD: its 32 bits on the line, parity
//                                          bit included; waits up to TIMEOUT (default 1s) for a word
//   expect-arinc CH nothing [TIMEOUT]      transmit channel CH sends no word from the last expect-arinc
//                                          on CH through TIMEOUT (default 1s)
//   expect-arinc-blinks CH LED TIME        over TIME, channel CH sends at least two words and LED lights
//                                          exactly once between each word and the next (one blink per cycle)
// CH is 3 or 4; WORD is 0x and up to 8 hex digits, or a decimal number below 2^32.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "scenario.h"

namespace board {

void AddArincCommands(ScenarioRunner& runner);

std::optional<int> ParseArincChannel(const std::string& s);
std::optional<uint32_t> ParseArincWord(const std::string& s);

}  // namespace board
