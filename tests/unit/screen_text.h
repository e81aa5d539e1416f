// Reading the LCD in tests: the firmware's own font, the conversion of
// expected UTF-8 screen texts to the LCD's Windows-1251, and the start-up logos.
#pragma once
#include <string>

#include "boardsim/lcd_text.h"
#include "models/mt12864j.h"

namespace test {

// Expected text as the LCD holds it; a text that cannot be converted fails the test.
std::string Cp1251(const std::string& utf8);
// The firmware's font table, for drawing and decoding screen text.
board::LcdText Font();
// Row `row` shows `utf8` from column 0 and nothing after it.
bool RowShows(const board::Mt12864j& lcd, int row, const std::string& utf8);

// The two start-up logos, in the order they are shown.
enum class Logo { kKvr, kChipmaker };
// The screen is exactly the logo: its stored image in its place (KVR from
// pixel column 8, the chip maker's from 22; a 0 bit dark, the top pixel in
// bit 7), light everywhere else.
bool ShowsLogo(const board::Mt12864j& lcd, Logo logo);

}  // namespace test
