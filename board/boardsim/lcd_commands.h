// Scenario commands about the LCD:
//   expect-lcd ROW "TEXT"            row ROW, from column 0, shows TEXT; the rest of the row blank
//   expect-lcd-has ROW "TEXT"        TEXT appears somewhere in row ROW
//   wait-lcd ROW "TEXT" [TIMEOUT]    until row ROW shows TEXT (as expect-lcd; default timeout 5s)
//   screenshot FILE                  the screen as PNG
//   expect-backlight on|off
//   expect-lcd-fill BYTE [TIMEOUT]   every 8-pixel column of every page shows BYTE (bit 0 on top, 1 dark:
//                                    0xFF all dark, 0x00 all light), waiting up to TIMEOUT (default: now)
//   expect-lcd-data N                the LCD took N display-data bytes since the last expect-lcd-data
//                                    (or the start); a full-screen fill is 1024
// TEXT is UTF-8, matched through the program's own font; cells drawn inverted count.
#pragma once
#include "scenario.h"

namespace board {

void AddLcdCommands(ScenarioRunner& runner);

}  // namespace board
