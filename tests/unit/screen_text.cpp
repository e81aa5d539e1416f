#include "screen_text.h"

#include <gtest/gtest.h>

#include <vector>

#include "boardsim/cp1251.h"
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

}  // namespace test
