// Scenario commands about the serial lines:
//   uart-send "TEXT"                 bytes to UART1 from its far end (\r \n \xNN escapes)
//   expect-uart "TEXT" [TIMEOUT]     UART1 sends TEXT (waits up to TIMEOUT, default 2s); what
//                                    it sent up to the end of TEXT is then forgotten
//   expect-uart-garbage [TIMEOUT]   the far end reads characters with framing or parity errors
//                                    or breaks (the board's line is at another rate or format),
//                                    waiting up to TIMEOUT (default 2s); what it read is then forgotten
//   uart-line BAUD [FORMAT]          the far end's line settings, e.g. 9600 7E1 (default 8N1)
//   loopback rs485|can|arinc3|arinc4|analog on|off   plug or pull a loop-back (analog: DAC0 to ADC channel 3)
#pragma once
#include <optional>
#include <string>

#include "board.h"
#include "scenario.h"

namespace board {

void AddUartCommands(ScenarioRunner& runner);

// Plugs or pulls the loop-back of a line (kLoopbackLines); false for another name.
bool SetLoopback(Board& board, const std::string& line, bool plugged);
bool IsLoopbackLine(const std::string& line);
// Whether that line's loop-back is plugged in; nullopt for another name or a line this board lacks.
std::optional<bool> LoopbackPlugged(Board& board, const std::string& line);
inline constexpr const char* kLoopbackLines = "rs485, can, arinc3, arinc4, analog";

// Bytes as a scenario would write them: printable as is, else \r \n \t \xNN.
std::string EscapeBytes(const std::string& bytes);

}  // namespace board
