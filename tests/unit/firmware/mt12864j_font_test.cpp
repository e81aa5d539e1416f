// The layout rules of the 6x8 font: blank column 0 and row 7 but for the
// listed exceptions, the fixed example glyphs, Cyrillic look-alikes drawn as
// their Latin letters, and no other two codes sharing an image.
#include "mt12864j_font.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <set>
#include <vector>

namespace {

using Glyph = std::array<uint8_t, FONT_WIDTH>;

// Copies the FONT_WIDTH column bytes of one code, left column first. Glyphs lie back to back, so
// code 0x41 (65) starts at byte 390. The code is not range-checked: callers must stay below
// FONT_CODES.
Glyph Of(int code) {
  Glyph g;
  for (int i = 0; i < FONT_WIDTH; i++) g[i] = mt12864j_font.bytes[code * FONT_WIDTH + i];
  return g;
}
bool Blank(int code) { return Of(code) == Glyph{}; }

// Kept apart from the two sets below because its six 0x80 bytes break both rules at once: column 0
// is used and so is row 7.
const std::set<int> kUnderscore = {0x5F};
const std::set<int> kDescenders = {0x2C, 0x3B, 0x67, 0x6A, 0x70, 0x71, 0x79, 0xC4,
                                   0xD6, 0xD9, 0xE4, 0xF0, 0xF3, 0xF6, 0xF9};
const std::set<int> kWide = {0xC4, 0xC7, 0xDA, 0xE4, 0xEB, 0xFA};

// The gaps must stay blank: 0x00, 0x07 to 0x20 (space included), and 0x7F to 0xBF except 0xA8 and
// 0xB8.
bool Drawn(int code) {
  return (code >= 0x01 && code <= 0x06) || (code >= 0x21 && code <= 0x7E) || code == 0xA8 || code == 0xB8 ||
         code >= 0xC0;
}

struct RuleCase {
  const char* what;
  bool (*uses)(const Glyph&);
  std::set<int> allowed;
};

bool UsesColumn0(const Glyph& g) { return g[0] != 0; }
// Bit 7 of a column byte is the bottom row. 0x7E fills rows 1 to 6 and passes as unused, while
// 0x80 is row 7 alone.
bool UsesRow7(const Glyph& g) {
  for (uint8_t b : g)
    if (b & 0x80) return true;
  return false;
}
std::set<int> Join(std::set<int> a, const std::set<int>& b) {
  a.insert(b.begin(), b.end());
  return a;
}

class FontRule : public ::testing::TestWithParam<RuleCase> {};

// Comparing whole sets checks both directions: an unlisted code that breaks the rule fails, and so
// does a listed code that no longer needs its exception.
TEST_P(FontRule, OnlyTheListedCodesAndAllOfThem) {
  const RuleCase& c = GetParam();
  std::set<int> using_it;
  for (int code = 0; code < FONT_CODES; code++)
    if (c.uses(Of(code))) using_it.insert(code);
  EXPECT_EQ(using_it, c.allowed) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, FontRule,
                         ::testing::Values(RuleCase{"column 0", UsesColumn0, Join(kWide, kUnderscore)},
                                           RuleCase{"row 7", UsesRow7, Join(kDescenders, kUnderscore)}));

TEST(Font, DrawnAndBlankCodes) {
  for (int code = 0; code < FONT_CODES; code++) EXPECT_EQ(Blank(code), !Drawn(code)) << "code 0x" << std::hex << code;
}

struct ExampleCase {
  int code;
  Glyph glyph;
};

class FontExample : public ::testing::TestWithParam<ExampleCase> {};

TEST_P(FontExample, ColumnBytes) { EXPECT_EQ(Of(GetParam().code), GetParam().glyph); }

// Bit 0 is the top row: in 0x41 the 0x7E columns are the legs, and each 0x11 sets rows 0 and 4,
// the top and the crossbar.
INSTANTIATE_TEST_SUITE_P(Cases, FontExample,
                         ::testing::Values(ExampleCase{0x41, {0x00, 0x7E, 0x11, 0x11, 0x11, 0x7E}},
                                           ExampleCase{0x30, {0x00, 0x3E, 0x41, 0x41, 0x41, 0x3E}},
                                           ExampleCase{0x31, {0x00, 0x00, 0x42, 0x7F, 0x40, 0x00}},
                                           ExampleCase{0x2D, {0x00, 0x08, 0x08, 0x08, 0x08, 0x08}},
                                           ExampleCase{0x5F, {0x80, 0x80, 0x80, 0x80, 0x80, 0x80}}));

// Codes that share one image: a Cyrillic letter (Windows-1251) and the Latin
// letter it looks like; the letter O also with the digit 0.
const std::set<std::set<int>> kLookAlikes = {{0xC0, 'A'}, {0xC2, 'B'},      {0xC5, 'E'}, {0xCA, 'K'}, {0xCC, 'M'},
                                             {0xCD, 'H'}, {0xCE, 'O', '0'}, {0xD0, 'P'}, {0xD1, 'C'}, {0xD2, 'T'},
                                             {0xD5, 'X'}, {0xE0, 'a'},      {0xE5, 'e'}, {0xEE, 'o'}, {0xF0, 'p'},
                                             {0xF1, 'c'}, {0xF3, 'y'},      {0xF5, 'x'}};

TEST(Font, LookAlikesShareTheirImageAndNothingElseDoes) {
  std::map<Glyph, std::set<int>> by_image;
  // Blank codes are left out, since they all share the zero image and would form one large extra
  // group.
  for (int code = 0; code < FONT_CODES; code++)
    if (Drawn(code)) by_image[Of(code)].insert(code);
  std::set<std::set<int>> shared;
  for (const auto& [image, codes] : by_image)
    if (codes.size() > 1) shared.insert(codes);
  EXPECT_EQ(shared, kLookAlikes);
}

}  // namespace
