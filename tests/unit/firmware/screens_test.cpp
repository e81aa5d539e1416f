// The screens of boardcheck: the failure list against the failure registry
// (module level, so that every bit can be set, RTC_WAIT1_ERROR included),
// and whole-program runs for the watchdog test and a missing mouse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boardsim/cp1251.h"
#include "boardsim/input_commands.h"
#include "boardsim/lcd_text.h"
#include "boardsim/session.h"
#include "button.h"
#include "buzzer.h"
#include "clk.h"
#include "console.h"
#include "disp.h"
#include "encoder.h"
#include "error.h"
#include "input_harness.h"
#include "itmr.h"
#include "keyboard.h"
#include "mt12864j_font.h"
#include "rtc.h"
#include "wnds.h"
#include "screen_text.h"

namespace {

using test::Font;

using board::Button;
using board::Millis;
using board::SimTime;

// ---- failure list -------------------------------------------------------------

struct FailureCase {
  const char* what;
  uint32_t bits;
  std::vector<const char*> rows;  // rows 0-6 of the window
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.what; }

class FailureList : public ::testing::TestWithParam<FailureCase> {};

// The main menu, the failures registered, the failure list opened from the
// menu; the status line marks any failure with " !".
TEST_P(FailureList, NamesTheRegisteredFailuresInOrder) {
  const FailureCase& c = GetParam();
  test::ModuleHarness h(
      [&](board::Board& board) {
        test::StartConsole();
        wnd_Main();
        error_SetError(c.bits);
        // Down to the 11th entry, "Отказы", and Enter.
        const uint32_t t0 = itmr_GetTick();
        for (int i = 0; i <= 10; i++) {
          while (itmr_GetTick() - t0 < 200u * (i + 1)) console_Work();
          board.GetKeyboard().Stroke(*board::Ps2Keyboard::Find(i < 10 ? "DOWN" : "ENTER"));
        }
        while (itmr_GetTick() - t0 < 3500) console_Work();
      },
      {}, test::InputVectors());
  board::Board& board = h.Board();
  ASSERT_TRUE(h.RunToEnd());
  const board::LcdText font = Font();
  for (int row = 0; row < 7; row++) {
    const std::string want = row < static_cast<int>(c.rows.size()) ? c.rows[row] : "";
    EXPECT_TRUE(test::RowShows(board.GetLcd(), row, want))
        << c.what << ": row " << row << " shows \"" << font.Decode(board.GetLcd(), row) << "\", not \"" << want << "\"";
  }
  const std::string status = font.Decode(board.GetLcd(), 7);
  ASSERT_EQ(status.size(), c.bits ? 19u : 17u) << status;
  if (c.bits) {
    EXPECT_EQ(status.substr(17), " !");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailureList,
    ::testing::Values(
        FailureCase{"none", 0, {"Нет отказов"}}, FailureCase{"HSE", HSE_ERROR, {"HSE_ERROR"}},
        FailureCase{"LSE and RTC_WAIT2", LSE_ERROR | RTC_WAIT2_ERROR, {"LSE_ERROR", "RTC_WAIT2_ERROR"}},
        FailureCase{"PLL and HSE2", PLL_ERROR | HSE2_ERROR, {"PLL_ERROR", "HSE2_ERROR"}},
        FailureCase{"RTC_WAIT1, never registered by the firmware itself", RTC_WAIT1_ERROR, {"RTC_WAIT1_ERROR"}},
        FailureCase{"all six",
                    HSE_ERROR | PLL_ERROR | LSE_ERROR | HSE2_ERROR | RTC_WAIT1_ERROR | RTC_WAIT2_ERROR,
                    {"HSE_ERROR", "PLL_ERROR", "LSE_ERROR", "HSE2_ERROR", "RTC_WAIT1_ERROR", "RTC_WAIT2_ERROR"}}));

// ---- whole program -------------------------------------------------------------------

std::unique_ptr<board::Session> Start(const std::string& ps2 = "keyboard", std::vector<std::string> faults = {}) {
  board::SessionOptions options;
  options.program_dir = BOARD_BIN_DIR;
  options.strict = true;
  options.ps2 = ps2;
  options.faults = std::move(faults);
  std::string error;
  auto session = board::Session::Create(options, error);
  EXPECT_TRUE(session) << error;
  return session;
}

// Taps the buttons one after another, 300 ms apart.
void Taps(board::Session& s, std::initializer_list<Button> buttons) {
  for (Button b : buttons) {
    board::TapButton(s.GetBoard(), b);
    ASSERT_TRUE(s.RunFor(Millis(300))) << s.StopReason();
  }
}

bool Shows(board::Session& s, int row, const std::string& utf8) { return test::RowShows(s.GetBoard().GetLcd(), row, utf8); }

// The countdown steps a little more than a second apart from the opening,
// the watchdog resets the chip about 6.55 s after the last reload, then both
// logos and the menu come again, with the calendar run on meanwhile.
TEST(WatchdogTest, CountsDownThenTheWatchdogRestartsTheBoardWithTheCalendarRunning) {
  auto s = Start();
  ASSERT_TRUE(s);
  board::Board& b = s->GetBoard();
  ASSERT_TRUE(s->RunFor(Millis(5000))) << s->StopReason();
  ASSERT_TRUE(Shows(*s, 0, "1>Ввод времени"));
  Taps(*s, {Button::kDown, Button::kDown, Button::kDown, Button::kDown, Button::kDown, Button::kDown, Button::kDown,
            Button::kDown});
  ASSERT_TRUE(Shows(*s, 6, "9>Тест WDT"));
  ASSERT_TRUE(s->RunFor(Millis(1100)));  // a fresh second on the status line
  const std::string clock_before = Font().Decode(b.GetLcd(), 7);

  board::TapButton(b, Button::kSelect);
  SimTime opened = 0;
  std::vector<std::pair<SimTime, std::string>> counts;  // row 2 as it changed
  while (b.Resets().empty() && s->Now() < board::Seconds(30)) {
    ASSERT_TRUE(s->RunFor(Millis(1))) << s->StopReason();
    if (!opened && Shows(*s, 0, "Программа будет")) opened = s->Now();
    const std::string row2 = Font().Decode(b.GetLcd(), 2);
    if (opened && !row2.empty() && (counts.empty() || counts.back().second != row2)) counts.push_back({s->Now(), row2});
  }
  ASSERT_TRUE(opened);
  ASSERT_EQ(b.Resets().size(), 1u);
  EXPECT_EQ(b.Resets()[0].cause, "watchdog");
  const SimTime reset_after = b.Resets()[0].at - opened;
  EXPECT_GT(reset_after, Millis(6500)) << board::FormatTime(reset_after);
  EXPECT_LT(reset_after, Millis(6600)) << board::FormatTime(reset_after);
  const std::vector<std::string> texts = {"8 сек", "7 сек", "6 сек", "5 сек", "4 сек", "3 сек"};
  ASSERT_EQ(counts.size(), texts.size());
  for (size_t i = 0; i < texts.size(); i++) {
    EXPECT_EQ(counts[i].second, texts[i]);
    // The first step from when the window's first row showed, the others a little over a second.
    const SimTime step = counts[i].first - (i ? counts[i - 1].first : opened);
    EXPECT_GT(step, i ? Millis(1000) : Millis(990)) << texts[i];
    EXPECT_LT(step, Millis(1004)) << texts[i];
  }

  // Start-up again: the two logos, then the menu.
  bool logo0 = false, logo1 = false;
  while (!Shows(*s, 6, "7 Эл.тест RS485") && s->Now() - b.Resets()[0].at < board::Seconds(10)) {
    ASSERT_TRUE(s->RunFor(Millis(20))) << s->StopReason();
    logo0 = logo0 || test::ShowsLogo(b.GetLcd(), test::Logo::kKvr);
    logo1 = logo1 || (logo0 && test::ShowsLogo(b.GetLcd(), test::Logo::kChipmaker));
  }
  EXPECT_TRUE(logo0 && logo1);
  ASSERT_TRUE(Shows(*s, 0, "1>Ввод времени"));
  // The status line goes on from the time before the reset: as many seconds
  // later as the run went on.
  ASSERT_TRUE(s->RunFor(Millis(1100)));
  const std::string clock_after = Font().Decode(b.GetLcd(), 7);
  ASSERT_EQ(clock_before.substr(0, 15), "10.06.16 21:01:");
  ASSERT_EQ(clock_after.substr(0, 15), "10.06.16 21:01:");
  const int elapsed = std::stoi(clock_after.substr(15, 2)) - std::stoi(clock_before.substr(15, 2));
  EXPECT_NEAR(elapsed, 13, 1) << clock_before << " then " << clock_after;
}

// A missing mouse: the error screen, then the PS/2 menu; a keyboard plugged
// in now is heard at once.
TEST(MouseTest, WithoutAMouseTheKeyboardOwnsTheSocketAgain) {
  auto s = Start("mouse", {"mouse-absent"});
  ASSERT_TRUE(s);
  board::Board& b = s->GetBoard();
  ASSERT_TRUE(s->RunFor(Millis(5000))) << s->StopReason();
  Taps(*s, {Button::kDown, Button::kDown, Button::kDown, Button::kSelect, Button::kDown});
  board::TapButton(b, Button::kSelect);
  ASSERT_TRUE(s->RunFor(Millis(1600)));
  EXPECT_TRUE(Shows(*s, 0, "Ошибка!"));
  EXPECT_TRUE(Shows(*s, 1, "Мышь не определена!"));
  EXPECT_TRUE(Shows(*s, 2, "Проверьте"));
  EXPECT_TRUE(Shows(*s, 3, "     подключение"));
  ASSERT_TRUE(s->RunFor(Millis(1000)));
  EXPECT_TRUE(Shows(*s, 0, "1 Клавиатура"));
  EXPECT_TRUE(Shows(*s, 1, "2>Мышь"));
  b.PlugPs2(board::Ps2Plug::kKeyboard);
  std::string error;
  ASSERT_TRUE(board::PressKey(b, "UP", error)) << error;
  ASSERT_TRUE(s->RunFor(Millis(300)));
  EXPECT_TRUE(Shows(*s, 0, "1>Клавиатура"));
  ASSERT_TRUE(board::PressKey(b, "ENTER", error)) << error;
  ASSERT_TRUE(s->RunFor(Millis(300)));
  ASSERT_TRUE(board::TypeText(b, "ok", error)) << error;
  ASSERT_TRUE(s->RunFor(Millis(500)));
  EXPECT_TRUE(Shows(*s, 0, "Нажимайте клавиши"));
  EXPECT_TRUE(Shows(*s, 1, "ok"));
  EXPECT_TRUE(b.Resets().empty());
}

}  // namespace
