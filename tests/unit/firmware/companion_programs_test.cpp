// pixelshow and arincloop as built programs on the board (host engine): the
// clock they set, pixelshow's tick, and arincloop's words on the lines.
#include <gtest/gtest.h>

#include <vector>

#include "boardsim/session.h"
#include "models/arinc429_line.h"

namespace {

using board::Millis;
using board::Seconds;
using board::SimTime;

std::unique_ptr<board::Session> Start(const std::string& program) {
  board::SessionOptions options;
  options.program = program;
  options.program_dir = BOARD_BIN_DIR;
  options.strict = true;
  std::string error;
  auto session = board::Session::Create(options, error);
  EXPECT_TRUE(session) << error;
  return session;
}

TEST(Pixelshow, RunsAt48MHzWithOneFlashWaitStateAndA1msTick) {
  auto s = Start("pixelshow");
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->RunFor(Millis(500))) << s->StopReason();
  EXPECT_EQ(s->GetBoard().GetRstClk().HclkHz(), 48'000'000u);
  EXPECT_EQ(s->GetBoard().Get<board::FlashCtrl>().WaitStates(), 1u);
  const auto t0 = s->GetEngine().ReadSymbol("TickCnt");
  ASSERT_TRUE(t0);
  ASSERT_TRUE(s->RunFor(Seconds(3))) << s->StopReason();
  const auto t1 = s->GetEngine().ReadSymbol("TickCnt");
  ASSERT_TRUE(t1);
  EXPECT_EQ(*t1 - *t0, 3000u) << "TickCnt counts milliseconds";
  EXPECT_EQ(s->GetBoard().Log().Count(board::AccessIssue::FirmwareError), 0u);
}

// What pixelshow's driver puts on the LCD bus at start: display on, a blank
// fill in which every byte has its own column-address command, start line 0.
TEST(Pixelshow, StartsTheLcdWithAnAddressBeforeEveryByte) {
  auto s = Start("pixelshow");
  ASSERT_TRUE(s);
  board::Mt12864j& lcd = s->GetBoard().GetLcd();
  lcd.Record(true);
  ASSERT_TRUE(s->RunFor(Millis(300))) << s->StopReason();
  const auto& t = lcd.Recorded();
  using T = board::Mt12864j::Transaction;
  ASSERT_GE(t.size(), 2u);
  EXPECT_EQ(t.front(), (T{3, false, 0x3F})) << "display on, both halves";
  EXPECT_EQ(t.back(), (T{3, false, 0xC0})) << "start line 0, both halves";
  size_t data = 0;
  for (size_t i = 0; i < t.size(); i++) {
    if (!t[i].data) continue;
    data++;
    EXPECT_EQ(t[i].byte, 0u);
    ASSERT_GT(i, 0u);
    EXPECT_FALSE(t[i - 1].data) << "transaction " << i;
    EXPECT_EQ(t[i - 1].byte & 0xC0, 0x40) << "transaction " << i << ": a column address first";
    EXPECT_EQ(t[i - 1].halves, t[i].halves) << "transaction " << i;
  }
  EXPECT_EQ(data, 1024u);
  EXPECT_EQ(lcd.GetCounts().too_fast, 0u);
  EXPECT_TRUE(lcd.Backlight());
}

TEST(Arincloop, SendsAt100kHzWithBrg80AtTheCoreClockOf96MHz) {
  auto s = Start("arincloop");
  ASSERT_TRUE(s);
  board::Board& b = s->GetBoard();
  std::vector<board::Arinc429Word> ch3, ch4;
  b.Get<board::Arinc429Connector>("arinc3").OnTransmit([&](const board::Arinc429Word& w) { ch3.push_back(w); });
  b.Get<board::Arinc429Connector>("arinc4").OnTransmit([&](const board::Arinc429Word& w) { ch4.push_back(w); });
  b.Get<board::Arinc429Connector>("arinc3").SetLoopback(true);
  b.Get<board::Arinc429Connector>("arinc4").SetLoopback(true);
  ASSERT_TRUE(s->RunFor(Millis(20))) << s->StopReason();
  EXPECT_EQ(b.GetRstClk().HclkHz(), 96'000'000u);
  EXPECT_EQ(s->GetEngine().ReadSymbol("Error"), 0u);
  ASSERT_GE(ch3.size(), 3u);
  ASSERT_GE(ch4.size(), 3u);
  const SimTime ten_us = 10 * board::kTicksPerUs;
  for (const auto& w : ch3) {
    EXPECT_EQ(w.bits, 0x800000F0u);
    EXPECT_EQ(w.bit_ticks, ten_us) << "100 kHz";
    EXPECT_EQ(w.end - w.start, 32 * ten_us);
  }
  // Channel 4's first word follows channel 3's after Delay(100); each echo
  // leaves after its word came back, never before the gap of 4 bit times.
  EXPECT_GT(ch4[0].start, ch3[0].start);
  EXPECT_LT(ch4[0].start, ch3[0].start + 10 * board::kTicksPerUs);
  for (size_t i = 1; i < ch3.size(); i++) EXPECT_GE(ch3[i].start, ch3[i - 1].end + 4 * ten_us);
}

}  // namespace
