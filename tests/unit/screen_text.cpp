/*
 * Turns expected UTF-8 text and the firmware's stored logo images into checks on the modelled LCD:
 * texts pass through the Windows-1251 conversion and the font table, logos are compared pixel by
 * pixel.
 */
#include "screen_text.h"

#include <gtest/gtest.h>

#include <vector>

#include "boardsim/cp1251.h"
#include "intro.h"
#include "mt12864j_font.h"

namespace test {

std::string Cp1251(const std::string& utf8) {
  std::string error;
  auto s = board::Utf8ToCp1251(utf8, error);
  EXPECT_TRUE(s) << error;
  return s.value_or("");
}

board::LcdText Font() {
  return board::LcdText(std::vector<uint8_t>(mt12864j_font.bytes, mt12864j_font.bytes + sizeof mt12864j_font.bytes));
}

bool RowShows(const board::Mt12864j& lcd, int row, const std::string& utf8) {
  return Font().RowIs(lcd, row, Cp1251(utf8));
}

bool ShowsLogo(const board::Mt12864j& lcd, Logo logo) {
  const bool kvr = logo == Logo::kKvr;
  const uint8_t* image = kvr ? KVR_IMAGE.bytes : CHIPMAKER_IMAGE.bytes;
  const int width = kvr ? KVR_WIDTH : CHIPMAKER_WIDTH;
  const int left = kvr ? 8 : 22;
  for (int x = 0; x < board::Mt12864j::kWidth; x++)
    for (int y = 0; y < board::Mt12864j::kHeight; y++) {
      bool dark = false;
      // The image is stored column by column, 8 bytes each: for the second logo, x 24, y 10 reads
      // byte (24 - 22) * 8 + 1 = 17 with mask 0x20.
      if (x >= left && x < left + width) dark = !(image[(x - left) * 8 + y / 8] & (0x80 >> (y % 8)));
      if (lcd.Pixel(x, y) != dark) return false;
    }
  return true;
}

}  // namespace test
