// The analog loop test over the whole staircase, with DAC0 looped to ADC
// channel 3: at every refresh (the end of a measuring cycle) the percent line
// shows the DAC's next value and the millivolts the average of the cycle,
// whose first value is the last result of the cycle before.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "boardsim/input_commands.h"
#include "boardsim/lcd_text.h"
#include "boardsim/session.h"
#include "models/adc.h"
#include "models/analog_loop.h"
#include "screen_text.h"

namespace {

using board::Button;
using board::Millis;

std::string Millivolts(unsigned code) {
  char s[32];
  std::snprintf(s, sizeof s, "%3.3f мВ", static_cast<double>(static_cast<float>(code) * 706.0f / 1000.0f));
  return s;
}

std::string Percent(unsigned code) {
  char s[32];
  std::snprintf(s, sizeof s, "%3.3f%%", static_cast<double>(static_cast<float>(code) * 100.0f / 4095.0f));
  return s;
}

TEST(AnalogLoop, EveryRefreshShowsTheNextStepAndTheAverageOfTheCycle) {
  board::SessionOptions options;
  options.program_dir = BOARD_BIN_DIR;
  options.strict = true;
  std::string error;
  auto s = board::Session::Create(options, error);
  ASSERT_TRUE(s) << error;
  board::Board& b = s->GetBoard();
  b.Get<board::AnalogLoop>().SetLoopback(true);
  ASSERT_TRUE(s->RunFor(Millis(6000)));
  for (Button button : {Button::kDown, Button::kDown, Button::kDown, Button::kDown, Button::kDown, Button::kSelect}) {
    board::TapButton(b, button);
    ASSERT_TRUE(s->RunFor(Millis(300))) << s->StopReason();
  }
  const board::LcdText font = test::Font();
  ASSERT_EQ(font.Decode(b.GetLcd(), 0), "Уровень вх.сигнала:");
  const board::Adc& adc = b.Get<board::Adc>();

  // Values in codes: N the percent line's (the DAC's next output), D the level during a cycle.
  std::vector<unsigned> shown{0};  // before the first refresh the DAC holds 0 and puts out 0 next
  unsigned advanced = 0, wraps = 0;
  unsigned prev_d = 0;
  for (int j = 1; j <= 120; j++) {
    const unsigned until = 100u * j;
    for (int ms = 0; adc.Conversions() < until; ms++) {
      ASSERT_LT(ms, 2100) << "cycle " << j << " did not end";
      ASSERT_TRUE(s->RunFor(Millis(1))) << s->StopReason();
    }
    ASSERT_TRUE(s->RunFor(Millis(20)));  // the two lines drawn
    const std::string mv = font.Decode(b.GetLcd(), 1), pc = font.Decode(b.GetLcd(), 3);
    // The DAC put out, at its last step, the value the percent line showed before it.
    const unsigned last = shown.back();
    const unsigned d = j == 1 ? 0 : (last == 0 ? 4050 : last - 50);
    EXPECT_EQ(mv, Millivolts((prev_d + 99 * d) / 100)) << "refresh " << j;
    // A step, or none when the cycle ended within 1000 ms of the last step.
    const unsigned step = last + 50 > 4095 ? 0 : last + 50;
    if (pc == Percent(step)) {
      advanced++;
      if (step == 0) wraps++;
      shown.push_back(step);
    } else {
      EXPECT_EQ(pc, Percent(last)) << "refresh " << j << ": neither a step of 50 nor the same value";
      shown.push_back(last);
    }
    prev_d = d;
  }
  EXPECT_GE(advanced, 90u) << "the staircase steps at most refreshes (" << advanced << " of 120)";
  EXPECT_EQ(wraps, 1u) << "after 4050 the staircase starts again at 0";
}

}  // namespace
