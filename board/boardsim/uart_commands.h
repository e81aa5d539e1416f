// Scenario commands about the serial lines:
//   expect-uart "TEXT" [TIMEOUT]     UART1 sends TEXT (waits up to TIMEOUT, default 2s); what
//                                    it sent up to the end of TEXT is then forgotten
//   expect-uart-garbage [TIMEOUT]   the far end reads characters with framing or parity errors
//                                    or breaks (the board's line is at another rate or format),
//                                    waiting up to TIMEOUT (default 2s); what it read is then forgotten
// uart-send, uart-line and loopback are records of the catalogue (catalogue/inputs.cpp).
#pragma once
#include <optional>
#include <string>

#include "board.h"
#include "catalogue/quote.h"
#include "scenario.h"

namespace board {

void AddUartCommands(ScenarioRunner& runner);

// Plugs or pulls the loop-back of a line (kLoopbackLines); false for another name.
bool SetLoopback(Board& board, const std::string& line, bool plugged);
bool IsLoopbackLine(const std::string& line);
// Whether that line's loop-back is plugged in; nullopt for another name or a line this board lacks.
std::optional<bool> LoopbackPlugged(Board& board, const std::string& line);
inline constexpr const char* kLoopbackLines = "rs485, can, arinc3, arinc4, analog";

// A baud rate of the far end, 50 to 10000000.
std::optional<uint64_t> ParseBaud(std::string_view text);

}  // namespace board
