// Reading the LCD as text in tests: the firmware's own font and the
// conversion of expected UTF-8 screen texts to the LCD's Windows-1251.
#pragma once
#include <string>

#include "boardsim/lcd_text.h"

namespace test {

// Expected text as the LCD holds it; a text that cannot be converted fails the test.
std::string Cp1251(const std::string& utf8);
// The firmware's font table, for drawing and decoding screen text.
board::LcdText Font();

}  // namespace test
