// Every combination of the start-up faults (crystal, PLL, 32 kHz oscillator,
// Ethernet oscillator, RTC writes, PHY) on the whole program: start-up
// reaches the main menu whatever the clock it falls back to, the failure list
// names exactly the failures registered, and the board then runs 60 s with
// no watchdog reset.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boardsim/lcd_text.h"
#include "boardsim/session.h"
#include "models/ps2_keyboard.h"
#include "screen_text.h"

namespace {

using board::Millis;
using board::Seconds;

struct FaultInfo {
  const char* fault;
  const char* failure;  // the name the failure list shows, or nullptr
};
// In the failure list's order.
constexpr FaultInfo kFaults[] = {{"hse", "HSE_ERROR"}, {"pll", "PLL_ERROR"},   {"lse", "LSE_ERROR"},
                                 {"hse2", "HSE2_ERROR"}, {"rtc-write", "RTC_WAIT2_ERROR"}, {"phy", nullptr}};
constexpr unsigned kCombinations = 1u << std::size(kFaults);

std::string Name(unsigned mask) {
  std::string s;
  for (size_t i = 0; i < std::size(kFaults); i++)
    if (mask & (1u << i)) s += (s.empty() ? "" : "_") + std::string(kFaults[i].fault);
  for (char& c : s)
    if (c == '-') c = '_';
  return s.empty() ? "none" : s;
}

class FaultMatrix : public ::testing::TestWithParam<unsigned> {};

TEST_P(FaultMatrix, ReachesTheMenuListsItsFailuresAndRunsOnWithoutReset) {
  const unsigned mask = GetParam();
  board::SessionOptions options;
  options.program_dir = BOARD_BIN_DIR;
  options.strict = true;
  std::vector<std::string> want;
  for (size_t i = 0; i < std::size(kFaults); i++)
    if (mask & (1u << i)) {
      options.faults.push_back(kFaults[i].fault);
      if (kFaults[i].failure) want.push_back(kFaults[i].failure);
    }
  std::string error;
  auto s = board::Session::Create(options, error);
  ASSERT_TRUE(s) << error;
  board::Board& b = s->GetBoard();
  const board::LcdText font = test::Font();
  // The slowest fallback (8 MHz HSI, 12 ms ticks) takes minutes over the start-up waits.
  int waited = 0;
  while (font.Decode(b.GetLcd(), 0) != "1>Ввод времени") {
    ASSERT_LT(waited++, 600) << "no main menu after 600 s; row 0: " << font.Decode(b.GetLcd(), 0);
    ASSERT_TRUE(s->RunFor(Seconds(1))) << s->StopReason();
  }
  // The status line comes with the next second of the calendar (or its
  // redraw on a frozen one): within 1000 ticks, 12 s on the slowest clock.
  for (int i = 0; i < 30 && font.Decode(b.GetLcd(), 7).size() < 17; i++) ASSERT_TRUE(s->RunFor(Seconds(1)));
  const std::string status = font.Decode(b.GetLcd(), 7);
  EXPECT_EQ(status.size() >= 2 && status.substr(status.size() - 2) == " !", !want.empty()) << status;
  // Down to "Отказы" and Enter, one key at a time (the console takes one input a pass).
  for (int i = 0; i <= 10; i++) {
    b.GetKeyboard().Stroke(*board::Ps2Keyboard::Find(i < 10 ? "DOWN" : "ENTER"));
    ASSERT_TRUE(s->RunFor(Millis(400))) << s->StopReason();
  }
  for (size_t row = 0; row < 7; row++) {
    const std::string expect = row < want.size() ? want[row] : want.empty() && row == 0 ? "Нет отказов" : "";
    EXPECT_EQ(font.Decode(b.GetLcd(), static_cast<int>(row)), expect) << "failure list row " << row;
  }
  const size_t resets = b.Resets().size();
  ASSERT_TRUE(s->RunFor(Seconds(60))) << s->StopReason();
  EXPECT_EQ(b.Resets().size(), resets) << "a reset in the 60 s after start-up";
  EXPECT_EQ(resets, 0u) << "a reset during start-up";
}

INSTANTIATE_TEST_SUITE_P(AllStartUpFaults, FaultMatrix, ::testing::Range(0u, kCombinations),
                         [](const ::testing::TestParamInfo<unsigned>& i) { return Name(i.param); });

}  // namespace
