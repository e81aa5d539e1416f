// The MT-12864J model on its own: bytes put on its lines and strobed with E.
#include <gtest/gtest.h>

#include <vector>

#include "models/mt12864j.h"

namespace {

using board::Mt12864j;
using L = Mt12864j::Line;

// Bits of Op::halves, so kBoth is 1 | 2. The model numbers the halves from 0 instead: the left one
// is half 0 in DisplayOn, StartLine and Memory.
constexpr uint8_t kLeft = 1, kRight = 2, kBoth = 3;

struct Op {
  uint8_t halves;  // chip selects; 0 for none
  bool data;
  uint8_t byte;
};
Op Cmd(uint8_t halves, uint8_t byte) { return {halves, false, byte}; }
Op Data(uint8_t halves, uint8_t byte) { return {halves, true, byte}; }

// Puts the byte and the control lines up, then lets E fall.
void Strobe(Mt12864j& lcd, const Op& op, bool read = false) {
  lcd.Set(L::kRw, read);
  lcd.Set(L::kA0, op.data);
  // Bit 0 of halves drives CS0 and bit 1 drives CS1, so 0 leaves both low and the strobe reaches
  // neither half.
  lcd.Set(L::kCs0, op.halves & kLeft);
  lcd.Set(L::kCs1, op.halves & kRight);
  lcd.Set(L::kE, true);
  // The data lines change while E is already high, which is early enough: the model takes the byte
  // as E falls.
  for (int bit = 0; bit < 8; bit++) lcd.Set(Mt12864j::DataLine(bit), (op.byte >> bit) & 1);
  lcd.Set(L::kE, false);
  // The selects drop only after E, so they are still up at the edge that takes the byte.
  lcd.Set(L::kCs0, false);
  lcd.Set(L::kCs1, false);
}

// RES has to be high before the first strobe, because strobes made while it is low are ignored.
// The model gets no clock here, so strobes with no time between them pass its timing checks.
Mt12864j OutOfReset() {
  Mt12864j lcd;
  lcd.Set(L::kRes, true);
  return lcd;
}

// x runs across both halves, 0 to 63 on the left and 64 to 127 on the right; y counts down from
// the top row.
struct Pixel {
  int x, y;
  bool dark;
};

// The ops are strobed in order into a fresh model, then each pixel is compared. In the command
// bytes, 0x3F and 0x3E turn the display on and off, 0xB8 + n sets page n, 0x40 + n column n and
// 0xC0 + n the start line.
struct ScreenCase {
  const char* what;
  std::vector<Op> ops;
  std::vector<Pixel> expect;
};

class Mt12864jScreen : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(Mt12864jScreen, ShowsWhatWasWritten) {
  const ScreenCase& c = GetParam();
  Mt12864j lcd = OutOfReset();
  for (const Op& op : c.ops) Strobe(lcd, op);
  for (const Pixel& p : c.expect) EXPECT_EQ(lcd.Pixel(p.x, p.y), p.dark) << c.what << ": pixel " << p.x << "," << p.y;
}

// A page is 8 rows high, so a data bit lands at y = page * 8 + bit while the start line is 0. In
// the second case 0xBA is page 2 and 0x45 column 5; 0x81 has bits 0 and 7 set, which darkens y 16
// and 23 at x 5. In the scroll case 0xC8 puts memory row 8 (page 1, bit 0) at y 0, and y 8 then
// shows row 16, which is blank.
INSTANTIATE_TEST_SUITE_P(
    Cases, Mt12864jScreen,
    ::testing::Values(
        ScreenCase{"display off after reset hides memory",
                   {Cmd(kLeft, 0xB8), Cmd(kLeft, 0x40), Data(kLeft, 0xFF)},
                   {{0, 0, false}, {0, 7, false}}},
        ScreenCase{"page 2, column 5 of the left half; bit 0 on top",
                   {Cmd(kBoth, 0x3F), Cmd(kLeft, 0xBA), Cmd(kLeft, 0x45), Data(kLeft, 0x81)},
                   {{5, 16, true}, {5, 17, false}, {5, 23, true}, {4, 16, false}, {69, 16, false}}},
        ScreenCase{"right half's column 0 is pixel column 64",
                   {Cmd(kBoth, 0x3F), Cmd(kRight, 0xB8), Cmd(kRight, 0x40), Data(kRight, 0x01)},
                   {{64, 0, true}, {0, 0, false}}},
        ScreenCase{"the column address counts up after each byte and wraps 63 to 0",
                   {Cmd(kBoth, 0x3F), Cmd(kLeft, 0xB8), Cmd(kLeft, 0x7E), Data(kLeft, 0x01), Data(kLeft, 0x01),
                    Data(kLeft, 0x01)},
                   {{62, 0, true}, {63, 0, true}, {0, 0, true}, {1, 0, false}, {64, 0, false}}},
        ScreenCase{"both halves selected take the same byte",
                   {Cmd(kBoth, 0x3F), Cmd(kBoth, 0xBF), Cmd(kBoth, 0x50), Data(kBoth, 0x80)},
                   {{16, 63, true}, {80, 63, true}}},
        ScreenCase{"start line 8 scrolls page 1 to the top row",
                   {Cmd(kBoth, 0x3F), Cmd(kLeft, 0xB9), Cmd(kLeft, 0x40), Data(kLeft, 0x01), Cmd(kLeft, 0xC8)},
                   {{0, 0, true}, {0, 8, false}}},
        ScreenCase{"display off again hides the half",
                   {Cmd(kBoth, 0x3F), Cmd(kBoth, 0xB8), Cmd(kBoth, 0x40), Data(kBoth, 0xFF), Cmd(kRight, 0x3E)},
                   {{0, 0, true}, {64, 0, false}}},
        ScreenCase{"a strobe with no chip select writes nothing",
                   {Cmd(kBoth, 0x3F), Cmd(kLeft, 0xB8), Cmd(kLeft, 0x40), Data(0, 0xFF)},
                   {{0, 0, false}}}));

TEST(Mt12864j, ResLowResetsTheRegistersAndIgnoresTheBus) {
  Mt12864j lcd = OutOfReset();
  for (const Op& op : {Cmd(kBoth, 0x3F), Cmd(kBoth, 0xC5), Cmd(kLeft, 0xBB), Cmd(kLeft, 0x4A), Data(kLeft, 0x01)})
    Strobe(lcd, op);
  ASSERT_TRUE(lcd.DisplayOn(0));
  // The level of RES alone resets the registers; no strobe of E is needed.
  lcd.Set(L::kRes, false);
  EXPECT_FALSE(lcd.DisplayOn(0));
  EXPECT_FALSE(lcd.DisplayOn(1));
  EXPECT_EQ(lcd.StartLine(0), 0);
  // A display-on command that would work with RES high; here it only adds to in_reset.
  Strobe(lcd, Cmd(kBoth, 0x3F));
  EXPECT_FALSE(lcd.DisplayOn(0)) << "held in reset";
  EXPECT_EQ(lcd.GetCounts().in_reset, 1u);
  lcd.Set(L::kRes, true);
  EXPECT_EQ(lcd.Memory(0, 3, 10), 0x01) << "the reset keeps display memory";
}

TEST(Mt12864j, CountsTransactionsByKind) {
  Mt12864j lcd = OutOfReset();
  Strobe(lcd, Cmd(kBoth, 0x3F));
  Strobe(lcd, Data(kRight, 0x12));
  Strobe(lcd, Data(0, 0x12));
  Strobe(lcd, Cmd(kLeft, 0x00));
  Strobe(lcd, Cmd(kLeft, 0x00), /*read=*/true);
  // The command 0x00 is unknown yet still counts as a command, which makes two with 0x3F, and a
  // command to both halves counts once. The read and the unselected strobe have counters of their
  // own and stay out of Transactions(): 2 commands + 1 data = 3.
  const auto& n = lcd.GetCounts();
  EXPECT_EQ(n.commands, 2u);
  EXPECT_EQ(n.data, 1u);
  EXPECT_EQ(n.Transactions(), 3u);
  EXPECT_EQ(n.unselected, 1u);
  EXPECT_EQ(n.unknown, 1u);
  EXPECT_EQ(n.reads, 1u);
}

TEST(Mt12864j, RecordsWhatReachesWhichHalf) {
  Mt12864j lcd = OutOfReset();
  lcd.Record(true);
  Strobe(lcd, Cmd(kBoth, 0x3F));
  Strobe(lcd, Data(kRight, 0xA5));
  lcd.Record(false);
  Strobe(lcd, Data(kLeft, 0x00));
  // A byte sent to both halves is one entry with both bits set, not two entries. The strobe made
  // after Record(false) is absent, while the earlier entries stay readable.
  const std::vector<Mt12864j::Transaction> expected = {{kBoth, false, 0x3F}, {kRight, true, 0xA5}};
  EXPECT_EQ(lcd.Recorded(), expected);
}

TEST(Mt12864j, BacklightFollowsItsLineAndPowerClearsMemory) {
  Mt12864j lcd = OutOfReset();
  EXPECT_FALSE(lcd.Backlight());
  const uint64_t before = lcd.Changes();
  // The backlight is a plain level, so it switches without E, and Changes() has to rise with it.
  lcd.Set(L::kBacklight, true);
  EXPECT_TRUE(lcd.Backlight());
  EXPECT_GT(lcd.Changes(), before);
  for (const Op& op : {Cmd(kLeft, 0xB8), Cmd(kLeft, 0x40), Data(kLeft, 0xFF)}) Strobe(lcd, op);
  // Unlike a reset by RES, which keeps the display memory, PowerOn clears it, so the 0xFF just
  // written to page 0, column 0 is gone.
  lcd.PowerOn();
  EXPECT_EQ(lcd.Memory(0, 0, 0), 0x00);
}

}  // namespace
