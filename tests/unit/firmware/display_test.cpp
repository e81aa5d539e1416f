// The LCD driver and the text layer against the LCD model: what each call
// sends on the bus, and what the screen then shows.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "boardsim/cp1251.h"
#include "boardsim/lcd_text.h"
#include "clk.h"
#include "disp.h"
#include "intro.h"
#include "module_harness.h"
#include "mt12864j_drv.h"
#include "screen_text.h"

namespace {

using test::Cp1251;
using test::Font;

using board::Millis;
using board::Mt12864j;
using Tx = Mt12864j::Transaction;

// The halves are addressed one by one: a command meant for both appears as two transactions, left
// first, not as one with both bits set.
constexpr uint8_t kLeft = 1, kRight = 2;

uint8_t HalfOf(int column) { return column < 64 ? kLeft : kRight; }
// The page sits in the low three bits under the fixed command bits: page 2 becomes 0xBA. The
// `false` marks a command; data bytes carry `true`.
Tx Page(uint8_t halves, int page) { return {halves, false, static_cast<uint8_t>(0xB8 | page)}; }
// Each half counts its own columns from 0 to 63, so column 70 becomes address 6 of the right half,
// command 0x46.
Tx Addr(int column) { return {HalfOf(column), false, static_cast<uint8_t>(0x40 | (column & 63))}; }
// The code is unsigned so that letters above 127 index forward into the table; a caller holding a
// plain `char` has to cast it first.
const uint8_t* Glyph(uint8_t code) { return &mt12864j_font.bytes[code * FONT_WIDTH]; }

// Address command and byte for each column of [from, to) below 128.
std::vector<Tx> Writes(int from, int to, const std::function<uint8_t(int)>& byte) {
  std::vector<Tx> v;
  // The stop at 128 mirrors what is expected of the driver, which sends nothing for columns off
  // the screen: (126, 140) yields two pairs, for 126 and 127.
  for (int c = from; c < to && c < 128; c++) {
    v.push_back(Addr(c));
    v.push_back({HalfOf(c), true, byte(c)});
  }
  return v;
}
std::vector<Tx> Writes(int from, int to, uint8_t byte) {
  return Writes(from, to, [byte](int) { return byte; });
}
std::vector<Tx> Seq(std::initializer_list<std::vector<Tx>> parts) {
  std::vector<Tx> v;
  for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
  return v;
}

// A board whose display has been initialised; `prepare` runs next, then
// `call` with the LCD recording what reaches it.
struct Display {
  // Assigned before the run starts, so Lcd() already works inside `call`.
  std::unique_ptr<test::ModuleHarness> harness;
  board::SimTime init_done = 0;
  Mt12864j::Counts call_counts;

  // The whole run happens in here, so a finished Display is ready to be inspected. Clock and timer
  // are set up before disp_Init, which has timed waits.
  Display(std::function<void()> call, std::function<void()> prepare = {}) {
    harness = std::make_unique<test::ModuleHarness>([this, call, prepare](board::Board& b) {
      clk_CoreConfig();
      itmr_Init();
      disp_Init();
      init_done = b.GetClock().Now();
      if (prepare) prepare();
      Mt12864j& lcd = b.GetLcd();
      // Cleared only after `prepare`, so a background fill is neither counted nor recorded and a
      // case's numbers belong to `call` alone.
      lcd.ClearCounts();
      lcd.Record(true);
      call();
      lcd.Record(false);
      call_counts = lcd.GetCounts();
    });
    // EXPECT, because gtest's fatal assertions cannot be used in a constructor; after a failed run
    // the test still goes on to its own comparisons.
    EXPECT_TRUE(harness->RunToEnd());
  }
  Mt12864j& Lcd() const { return harness->Board().GetLcd(); }
  const std::vector<Tx>& Sent() const { return Lcd().Recorded(); }
  uint8_t Column(int page, int x) const { return Lcd().ShownColumn(page, x); }
};

// A dark background makes visible what the light screen after start-up would hide: which columns a
// call blanks and which it leaves alone.
void Dark() { mt12864j_SetEqData(0xFF); }

struct SendCase {
  const char* what;
  std::function<void()> call;
  std::vector<Tx> expected;
};
void PrintTo(const SendCase& c, std::ostream* os) { *os << c.what; }

class DisplaySends : public ::testing::TestWithParam<SendCase> {};

TEST_P(DisplaySends, ExactlyTheseTransactions) {
  const SendCase& c = GetParam();
  Display d(c.call);
  EXPECT_EQ(d.Sent(), c.expected) << c.what << ": " << d.Sent().size() << " sent, " << c.expected.size() << " expected";
}

// In the first case column 60 is addressed twice, once after the page commands and again with its
// own data byte: 3 + 2 * 10 = 23 transactions. The equal-range case shows that this opening part
// goes out even when no byte follows, while a start above the stop sends nothing. ClearRegion
// takes column, row, columns, rows.
INSTANTIATE_TEST_SUITE_P(
    Cases, DisplaySends,
    ::testing::Values(
        SendCase{"a range from 60 to 70 sets the page on both halves, 60-63 go to half 0 and 64-69 to half 1",
                 [] { mt12864j_SetEqDataToPageAddr(2, 60, 70, 0xA5); },
                 Seq({{Page(kLeft, 2), Page(kRight, 2), Addr(60)}, Writes(60, 70, 0xA5)})},
        SendCase{"a range inside half 1 sets the page there only",
                 [] { mt12864j_SetEqDataToPageAddr(1, 100, 104, 0x0F); },
                 Seq({{Page(kRight, 1), Addr(100)}, Writes(100, 104, 0x0F)})},
        SendCase{"start equal to stop: page and address commands, no data",
                 [] { mt12864j_SetEqDataToPageAddr(4, 20, 20, 0xFF); },
                 {Page(kLeft, 4), Addr(20)}},
        SendCase{"start above stop: nothing", [] { mt12864j_SetEqDataToPageAddr(4, 21, 20, 0xFF); }, {}},
        SendCase{"columns of 128 or more: no data and no address command",
                 [] { mt12864j_SetEqDataToPageAddr(3, 126, 140, 0x55); },
                 Seq({{Page(kRight, 3), Addr(126)}, Writes(126, 128, 0x55)})},
        SendCase{"ClearRegion of 0 columns draws nothing", [] { disp_ClearRegion(3, 2, 0, 4); }, {}},
        SendCase{"ClearRegion of 0 rows draws nothing", [] { disp_ClearRegion(3, 2, 4, 0); }, {}}));

// What a person sees on a page: one byte per pixel column, bit 0 on top.
using PageImage = std::vector<uint8_t>;
PageImage Shown(const Display& d, int page) {
  PageImage v;
  for (int x = 0; x < 128; x++) v.push_back(d.Column(page, x));
  return v;
}
// A page that is `dark` everywhere but for the text drawn from pixel column `left`, then light to `light_to`.
PageImage Expected(bool dark, int left, const std::string& text, int light_to) {
  PageImage v(128, dark ? 0xFF : 0x00);
  // `x` runs on through both loops. For (true, 90, "abc", 128) the glyphs fill 90-107, the second
  // loop lightens 108-127, and 0-89 stay dark.
  int x = left;
  for (char ch : text)
    for (int i = 0; i < FONT_WIDTH; i++, x++)
      if (x < 128) v[x] = Glyph(static_cast<uint8_t>(ch))[i];
  // A `light_to` at or below the end of the text adds nothing, which is how the cases with 0 say
  // that the rest of the page keeps its background.
  for (; x < light_to && x < 128; x++) v[x] = 0x00;
  return v;
}

// A page `dark` or light everywhere but for one column showing `byte`.
PageImage Column(bool dark, int x, uint8_t byte) {
  PageImage v(128, dark ? 0xFF : 0x00);
  v[x] = byte;
  return v;
}

// Only `page` is compared. An empty `prepare` leaves the light screen that disp_Init made.
struct ScreenCase {
  const char* what;
  std::function<void()> prepare;
  std::function<void()> call;
  int page;
  PageImage expected;
};
void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.what; }

class DisplayShows : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(DisplayShows, ThisPage) {
  const ScreenCase& c = GetParam();
  Display d(c.call, c.prepare);
  EXPECT_EQ(Shown(d, c.page), c.expected) << c.what;
}

// A row holds 21 cells of six pixels, 126 in all, with columns 126 and 127 as a margin. The 25 and
// 30 characters overrun it; the 20 leave one cell to be blanked.
const std::string k25 = "ABCDEFGHIJKLMNOPQRSTUVWXY";
const std::string k30 = "abcdefghijklmnopqrstuvwxyz0123";
const std::string k20 = "01234567890123456789";

// The images hold what is seen, and the calls differ in polarity: SetEqData(0xFF) turns the screen
// dark, while Byte and ShowByte show the complement of their argument. The argument order differs
// too: ShowStr, ShowChar and ShowByte take the column first, PrintString, PrintNum, PrintChar and
// Byte the page. ShowStr and ShowChar count columns in cells, the others named here in pixels.
INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayShows,
    ::testing::Values(
        ScreenCase{"ShowStr of an empty text at column 0 blanks pixel columns 0-125", Dark,
                   [] { disp_ShowStr(0, 2, ""); }, 2, Expected(true, 0, "", 126)},
        ScreenCase{"ShowStr of 25 characters shows the first 21",
                   {},
                   [] { disp_ShowStr(0, 1, k25.c_str()); },
                   1,
                   Expected(false, 0, k25.substr(0, 21), 128)},
        ScreenCase{"three characters at column 15: columns 18-20 and the margin become blank", Dark,
                   [] { disp_ShowStr(15, 3, "abc"); }, 3, Expected(true, 90, "abc", 128)},
        ScreenCase{"20 characters from column 0 cover the whole row", Dark, [] { disp_ShowStr(0, 0, k20.c_str()); }, 0,
                   Expected(true, 0, k20, 126)},
        ScreenCase{"a shorter text leaves nothing of a longer one",
                   {},
                   [] {
                     // The first text covers columns 0-77 and the second only 0-11, so letters
                     // would remain in 12-77 if ShowStr did not blank behind its text.
                     disp_ShowStr(0, 4, "Hello, board!");
                     disp_ShowStr(0, 4, "Hi");
                   },
                   4,
                   Expected(false, 0, "Hi", 128)},
        ScreenCase{"PrintString of 30 characters clears 0-127 and draws 21", Dark,
                   [] { mt12864j_PrintString(6, 0, k30.c_str(), 0); }, 6, Expected(true, 0, k30.substr(0, 21), 128)},
        ScreenCase{"PrintString at 126 clears nothing and shows two columns of the first character", Dark,
                   [] { mt12864j_PrintString(5, 126, k25.substr(0, 21).c_str(), 0); }, 5, Expected(true, 126, "A", 0)},
        ScreenCase{"PrintNum of 0 draws the single digit 0",
                   {},
                   [] { mt12864j_PrintNum(2, 0, 0, 0); },
                   2,
                   Expected(false, 0, "0", 128)},
        ScreenCase{"PrintNum of 4294967295 draws ten digits",
                   {},
                   [] { mt12864j_PrintNum(2, 12, 4294967295u, 0); },
                   2,
                   Expected(false, 12, "4294967295", 128)},
        ScreenCase{"an inverse blank is a solid cell",
                   {},
                   [] { disp_ShowCharEx(3, 6, ' ', 1); },
                   6,
                   [] {
                     PageImage v(128, 0x00);
                     for (int x = 18; x < 24; x++) v[x] = 0xFF;
                     return v;
                   }()},
        ScreenCase{"ShowCharEx with blink 0 draws like ShowChar", Dark, [] { disp_ShowCharEx(2, 7, 'g', 0); }, 7,
                   [] {
                     PageImage v(128, 0xFF);
                     // Only the cell's own columns 12-17 change: a single character is drawn
                     // without clearing anything else, so the dark background stays on both sides.
                     for (int i = 0; i < 6; i++) v[12 + i] = Glyph('g')[i];
                     return v;
                   }()},
        ScreenCase{"a character at pixel column 124 is clipped at 127, nothing wraps to column 0",
                   {},
                   [] { mt12864j_PrintChar(0, 124, 'A', 0); },
                   0,
                   Expected(false, 124, "A", 0)},
        ScreenCase{"a character in cell column 21 shows on pixel columns 126 and 127 only",
                   {},
                   [] { disp_ShowChar(21, 0, 'A'); },
                   0,
                   Expected(false, 126, "A", 0)},
        ScreenCase{"row 8 is row 0", {}, [] { disp_ShowChar(0, 8, 'A'); }, 0, Expected(false, 0, "A", 0)},
        ScreenCase{"Byte 0xFF is a light column", Dark, [] { mt12864j_Byte(5, 10, 0xFF); }, 5, Column(true, 10, 0x00)},
        ScreenCase{"Byte 0x00 is a dark column", {}, [] { disp_ShowByte(70, 6, 0x00); }, 6, Column(false, 70, 0xFF)},
        ScreenCase{"Point at y 13 lights pixel 5 of page 1", {}, [] { mt12864j_Point(7, 13); }, 1, Column(false, 7, 0x20)},
        ScreenCase{"ClearRegion blanks its cells and no others", Dark, [] { disp_ClearRegion(2, 1, 3, 2); }, 2,
                   [] {
                     PageImage v(128, 0xFF);
                     // Cells 2 to 4 are pixels 12-29. Page 2 is the lower of the block's two rows,
                     // so a region one row short would fail here.
                     for (int x = 12; x < 30; x++) v[x] = 0x00;
                     return v;
                   }()}));

TEST(Display, ClearRegionLeavesRowsOutsideTheBlock) {
  // The block covers rows 1 and 2, so pages 0 and 3 are its direct neighbours, where an off-by-one
  // in the row range would show.
  Display d([] { disp_ClearRegion(2, 1, 3, 2); }, Dark);
  EXPECT_EQ(Shown(d, 0), PageImage(128, 0xFF));
  EXPECT_EQ(Shown(d, 3), PageImage(128, 0xFF));
}

TEST(Display, TextMatchesThroughTheFontInBothScripts) {
  const std::string text = Cp1251("Привет, мир! Ёё");
  Display d([&] { disp_ShowStr(0, 3, text.c_str()); });
  const board::LcdText font = Font();
  EXPECT_TRUE(font.RowIs(d.Lcd(), 3, text));
  EXPECT_TRUE(font.RowHas(d.Lcd(), 3, Cp1251("мир")));
  EXPECT_FALSE(font.RowIs(d.Lcd(), 3, Cp1251("Привет")));
  EXPECT_EQ(font.Decode(d.Lcd(), 3), "Привет, мир! Ёё");
}

TEST(Display, InitLeavesTheScreenOnBlankWithTheBacklightAfterTheResetWaits) {
  Display d([] {});
  EXPECT_GE(d.init_done, Millis(1010)) << "RES low 10 ms, then 1000 ms";
  EXPECT_LT(d.init_done, Millis(1030));
  for (int half = 0; half < 2; half++) {
    EXPECT_TRUE(d.Lcd().DisplayOn(half));
    EXPECT_EQ(d.Lcd().StartLine(half), 0);
  }
  for (int page = 0; page < 8; page++) EXPECT_EQ(Shown(d, page), PageImage(128, 0x00)) << "page " << page;
  EXPECT_TRUE(d.Lcd().Backlight());
  EXPECT_EQ(d.Lcd().GetCounts().in_reset, 0u);
  EXPECT_EQ(d.Lcd().GetCounts().unknown, 0u);
}

TEST(Display, BacklightFollowsLedOffAndLedOn) {
  // Starts as true so that the check also fails if the lambda never gets to read the backlight.
  bool after_off = true;
  Display d([&] {
    disp_LedOff();
    // Read in the middle of the run, because the final state only shows the effect of disp_LedOn.
    after_off = d.Lcd().Backlight();
    disp_LedOn();
  });
  EXPECT_FALSE(after_off);
  EXPECT_TRUE(d.Lcd().Backlight());
}

struct CostCase {
  const char* what;
  std::function<void()> call;
  uint64_t transactions;
  uint64_t data;
};
void PrintTo(const CostCase& c, std::ostream* os) { *os << c.what; }

class DisplayCosts : public ::testing::TestWithParam<CostCase> {};

TEST_P(DisplayCosts, BusTransactions) {
  const CostCase& c = GetParam();
  Display d(c.call);
  EXPECT_EQ(d.call_counts.Transactions(), c.transactions) << c.what;
  EXPECT_EQ(d.call_counts.data, c.data) << c.what;
}

// The text row in numbers: 22 cells are 132 columns, cut to 128, which with two page commands and
// an address makes 259 transactions; each of the 21 characters then costs the same 15 as the
// single one, giving 574. The logos come to 6210 + 5760 = 11970.
INSTANTIATE_TEST_SUITE_P(Cases, DisplayCosts,
                         ::testing::Values(
                             // Two page commands, an address command, six address-and-data pairs.
                             CostCase{"one character", [] { disp_ShowChar(4, 4, 0xC6); }, 15, 6},
                             // 1024 bytes each with its address, 16 page commands, 6 further address and page commands.
                             CostCase{"a full clear", [] { disp_ClearFull(); }, 2070, 1024},
                             // The row's 21 cells and their clearing: 22 cells cleared, 21 drawn.
                             // Three full clears, and each logo byte with its two page commands and its address.
        CostCase{"the start-up logos", [] { intro_Init(); }, 3 * 2070 + 4 * (832 + 608), 3 * 1024 + 832 + 608},
        CostCase{"a full row of text", [] { disp_ShowStr(0, 0, "abcdefghijklmnopqrstu"); },
                                      2 + 1 + 2 * 128 + 21 * 15, 128 + 21 * 6}));

struct PositionCase {
  int32_t x, y, column, row;
};

class DisplayCharPosition : public ::testing::TestWithParam<PositionCase> {};

TEST_P(DisplayCharPosition, TruncatesTowardZero) {
  const PositionCase c = GetParam();
  // No case expects -100, so an output the function leaves unwritten fails.
  int32_t column = -100, row = -100;
  disp_CharPosition(c.x, c.y, &column, &row);
  EXPECT_EQ(column, c.column);
  EXPECT_EQ(row, c.row);
}

// Cells are 6 by 8 pixels: 125 / 6 = 20 and 63 / 8 = 7. The negative cases tell truncation from
// rounding down, which would give -1 instead of 0 for x = -5 and -2 instead of -1 for x = -7.
INSTANTIATE_TEST_SUITE_P(Cases, DisplayCharPosition,
                         ::testing::Values(PositionCase{125, 63, 20, 7}, PositionCase{-5, -7, 0, 0},
                                           PositionCase{6, 8, 1, 1}, PositionCase{-7, -9, -1, -1}));

}  // namespace
