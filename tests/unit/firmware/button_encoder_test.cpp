// Buttons and encoder as the console polls them, driven by the button and
// encoder models: which codes and positions come out, and when.
#include <gtest/gtest.h>

#include <functional>

#include "button.h"
#include "clk.h"
#include "encoder.h"
#include "input_harness.h"
#include "itmr.h"

namespace {

using board::Button;
using board::Millis;
using board::SimTime;

struct Event {
  uint32_t value;
  SimTime at;  // board time when the poll returned it
};

// Polls from tick 0 until `until_ms`; `act` sets up the inputs once the driver is ready.
std::vector<Event> PollButtons(bool fast, uint32_t until_ms, const std::function<void(board::Board&)>& act) {
  std::vector<Event> events;
  test::ModuleHarness h(
      [&](board::Board& b) {
        clk_CoreConfig();
        itmr_Init();
        button_Init();
        button_SetFastMode(fast ? 1 : 0);
        act(b);
        while (itmr_GetTick() < until_ms) {
          const uint16_t code = button_Press();
          if (code != BTN_NONE) events.push_back({code, b.GetClock().Now()});
        }
      },
      {}, test::InputVectors());
  EXPECT_TRUE(h.RunToEnd());
  return events;
}

// When the tests press: well after the driver is set up.
constexpr SimTime kDown = Millis(100);

struct ButtonCase {
  const char* what;
  Button button;
  uint32_t code;
};
void PrintTo(const ButtonCase& c, std::ostream* os) { *os << c.what; }

class EachButton : public ::testing::TestWithParam<ButtonCase> {};

// Held for a second without fast mode: one event about 100 ms after it went down, none at release.
TEST_P(EachButton, HeldForASecondGivesOneEvent) {
  const ButtonCase c = GetParam();
  const auto events = PollButtons(false, 1500, [&](board::Board& b) {
    b.GetClock().At(kDown, [&b, c] { b.GetButtons().Tap(c.button, Millis(1000)); });
  });
  ASSERT_EQ(events.size(), 1u) << c.what;
  EXPECT_EQ(events[0].value, c.code) << c.what;
  EXPECT_GT(test::Ms(events[0].at - kDown), 100.0);
  EXPECT_LE(test::Ms(events[0].at - kDown), 102.0);
}

INSTANTIATE_TEST_SUITE_P(Cases, EachButton,
                         ::testing::Values(ButtonCase{"SELECT on PD2", Button::kSelect, BTN_SELECT},
                                           ButtonCase{"UP on PD3", Button::kUp, BTN_UP},
                                           ButtonCase{"DOWN on PD4", Button::kDown, BTN_DOWN},
                                           ButtonCase{"RIGHT on PD5", Button::kRight, BTN_RIGHT},
                                           ButtonCase{"LEFT on PD6", Button::kLeft, BTN_LEFT}));

TEST(Buttons, FastModeRepeatsAHeldButtonAbout10TimesASecondUntilReleased) {
  const auto events = PollButtons(true, 2000, [](board::Board& b) {
    b.GetClock().At(kDown, [&b] { b.GetButtons().Tap(Button::kDown, Millis(1000)); });
  });
  // Down for 1000 ms: a report just over 100 ms in, then one every 101 ms while held.
  ASSERT_EQ(events.size(), 9u);
  for (size_t i = 0; i < events.size(); i++) {
    EXPECT_EQ(events[i].value, uint32_t{BTN_DOWN});
    if (i > 0) {
      EXPECT_NEAR(test::Ms(events[i].at - events[i - 1].at), 101, 1) << "repeat " << i;
    }
  }
  EXPECT_LE(test::Ms(events.back().at - kDown), 1000.0) << "no repeats after the release";
}

TEST(Buttons, TwoHeldTogetherGiveTheAndOfTheirCodes) {
  const auto events = PollButtons(false, 800, [](board::Board& b) {
    b.GetClock().At(kDown, [&b] {
      b.GetButtons().Tap(Button::kSelect, Millis(500));
      b.GetButtons().Tap(Button::kUp, Millis(500));
    });
  });
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].value, 0x70u);
}

TEST(Buttons, AGlitchShorterThan100msGivesNothing) {
  const auto events = PollButtons(false, 800, [](board::Board& b) {
    b.GetClock().At(kDown, [&b] { b.GetButtons().Tap(Button::kSelect, Millis(40)); });
  });
  EXPECT_TRUE(events.empty());
}

TEST(Buttons, ABouncingPressStillGivesOneEvent) {
  const auto events = PollButtons(false, 1000, [](board::Board& b) {
    b.GetButtons().SetBounce(4, Millis(20));
    b.GetClock().At(kDown, [&b] { b.GetButtons().Tap(Button::kLeft, Millis(400)); });
  });
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].value, uint32_t{BTN_LEFT});
}

// The encoder: turns of the model, positions reported by the poll.
std::vector<Event> PollEncoder(uint32_t until_ms, const std::function<void(board::Board&)>& act,
                               uint32_t poll_from_ms = 0) {
  std::vector<Event> events;
  test::ModuleHarness h(
      [&](board::Board& b) {
        clk_CoreConfig();
        itmr_Init();
        encoder_Init();
        act(b);
        while (itmr_GetTick() < poll_from_ms) {
        }
        while (itmr_GetTick() < until_ms) {
          uint32_t pos = 0xFFFF;
          if (encoder_GetValue(&pos)) events.push_back({pos, b.GetClock().Now()});
        }
      },
      {}, test::InputVectors());
  EXPECT_TRUE(h.RunToEnd());
  return events;
}

std::vector<uint32_t> Positions(const std::vector<Event>& events) {
  std::vector<uint32_t> v;
  for (const Event& e : events) v.push_back(e.value);
  return v;
}

struct TurnCase {
  const char* what;
  std::vector<int> turns;  // one detent every 500 ms, these in order
  std::vector<uint32_t> positions;
};
void PrintTo(const TurnCase& c, std::ostream* os) { *os << c.what; }

class EncoderTurns : public ::testing::TestWithParam<TurnCase> {};

TEST_P(EncoderTurns, ReportsAbsolutePositions) {
  const TurnCase& c = GetParam();
  const auto events = PollEncoder(20000, [&](board::Board& b) {
    for (int t : c.turns) b.GetEncoder().Turn(t);
  });
  EXPECT_EQ(Positions(events), c.positions) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EncoderTurns,
    ::testing::Values(TurnCase{"clockwise counts up", {3}, {1, 2, 3}},
                      TurnCase{"anticlockwise counts down", {4, -2}, {1, 2, 3, 4, 3, 2}},
                      TurnCase{"below 0 nothing is reported", {-3}, {}},
                      TurnCase{"above 10 nothing is reported", {12}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
                      TurnCase{"back from the top", {12, -1}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 9}}));

TEST(Encoder, AStepIsReportedJustOver100msAfterTheEdge) {
  SimTime edge = 0;
  const auto events = PollEncoder(2000, [&](board::Board& b) {
    b.GetClock().At(kDown, [&b] { b.GetEncoder().Turn(1); });
    b.GetPort('A').OnChange(10, [&b, &edge](bool level) {
      if (!level && !edge) edge = b.GetClock().Now();
    });
  });
  ASSERT_EQ(events.size(), 1u);
  ASSERT_NE(edge, 0u);
  const double after_ms = test::Ms(events[0].at - edge);
  EXPECT_GT(after_ms, 100.0);
  EXPECT_LE(after_ms, 101.5);
}

TEST(Encoder, TwoDetentsWithin400msCountAsOne) {
  const auto events = PollEncoder(3000, [](board::Board& b) { b.GetEncoder().Turn(2, Millis(150)); });
  EXPECT_EQ(Positions(events), (std::vector<uint32_t>{1}));
}

TEST(Encoder, WithoutPollingOnlyOneStepIsCounted) {
  // Three detents while nobody polls: the first edge disarms the capture.
  const auto events = PollEncoder(
      4000, [](board::Board& b) { b.GetEncoder().Turn(3); }, 2000);
  EXPECT_EQ(Positions(events), (std::vector<uint32_t>{1}));
}

}  // namespace
