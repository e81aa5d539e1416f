// The idle detector on its own (what counts as waiting, what breaks it), and
// boardcheck on both engines with idle skipping on and off: the screen, the
// clicks and the serial line show the same things at the same times.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "boardsim/session.h"
#include "core/idle.h"
#include "arm_images.h"

namespace {

using namespace board;

// One observation an engine reports.
enum class Op { kTick, kQuiet, kRead, kActivity };
struct Obs {
  Op op;
  uint32_t a = 0, b = 0;  // tick value, or register address and value read
};

// How many observations until the detector first says idle (0: never).
size_t FirstIdle(IdleDetector& d, const std::vector<Obs>& seq) {
  for (size_t i = 0; i < seq.size(); i++) {
    const Obs& o = seq[i];
    bool idle = false;
    switch (o.op) {
      case Op::kTick: idle = d.TickRead(o.a); break;
      case Op::kQuiet: idle = d.QuietWrite(); break;
      case Op::kRead: d.RegisterRead(o.a, o.b); break;
      case Op::kActivity: d.Activity(); break;
    }
    if (idle) return i + 1;
  }
  return 0;
}

std::vector<Obs> Repeat(const std::vector<Obs>& pass, int times) {
  std::vector<Obs> all;
  for (int i = 0; i < times; i++) all.insert(all.end(), pass.begin(), pass.end());
  return all;
}

struct DetectorCase {
  const char* what;
  bool watched;
  std::vector<Obs> seq;
  size_t idle_at;  // observation count at the first idle, 0: never
};

class Detector : public ::testing::TestWithParam<DetectorCase> {};

TEST_P(Detector, SaysIdleOnlyWhenTheProgramWaits) {
  const DetectorCase& c = GetParam();
  IdleDetector d;
  d.SetStaticsWatched(c.watched);
  EXPECT_EQ(FirstIdle(d, c.seq), c.idle_at);
}

// A main-loop pass as boardcheck makes one: the tick read four times, the
// buttons' port read once, the watchdog reloaded.
const std::vector<Obs> kPass = {{Op::kTick, 7}, {Op::kRead, 0x400C0000, 0xFD}, {Op::kTick, 7},
                                {Op::kTick, 7}, {Op::kTick, 7},                 {Op::kQuiet}};

INSTANTIATE_TEST_SUITE_P(
    Cases, Detector,
    ::testing::Values(
        // The first read only learns the value; then one pass and a read (watched
        // statics), two passes and a read (blind).
        DetectorCase{"watched, one pass", true, Repeat(kPass, 2), 9},
        DetectorCase{"blind, two passes", false, Repeat(kPass, 3), 15},
        DetectorCase{"the tick moves on every read", false,
                     {{Op::kTick, 1}, {Op::kTick, 2}, {Op::kTick, 3}, {Op::kTick, 4}, {Op::kTick, 5},
                      {Op::kTick, 6}, {Op::kTick, 7}, {Op::kTick, 8}, {Op::kTick, 9}, {Op::kTick, 10}},
                     0},
        DetectorCase{"a register answering differently each pass", true,
                     {{Op::kTick, 7}, {Op::kRead, 0x40, 1}, {Op::kTick, 7}, {Op::kTick, 7}, {Op::kRead, 0x40, 2},
                      {Op::kTick, 7}, {Op::kTick, 7}, {Op::kRead, 0x40, 3}, {Op::kTick, 7}, {Op::kTick, 7}},
                     0},
        DetectorCase{"the same answer again is no news", true,
                     {{Op::kTick, 7}, {Op::kRead, 0x40, 1}, {Op::kTick, 7}, {Op::kRead, 0x40, 1}, {Op::kTick, 7},
                      {Op::kTick, 7}, {Op::kTick, 7}, {Op::kTick, 7}},
                     8},
        DetectorCase{"activity (a write that changes a part, an interrupt) starts the count again", true,
                     {{Op::kTick, 7}, {Op::kTick, 7}, {Op::kTick, 7}, {Op::kTick, 7}, {Op::kActivity},
                      {Op::kTick, 7}, {Op::kTick, 7}, {Op::kTick, 7}, {Op::kTick, 7}, {Op::kTick, 7}},
                     10},
        DetectorCase{"16 quiet writes in a row", false, Repeat({{Op::kQuiet}}, 16), 16},
        DetectorCase{"quiet writes broken by a register read", false,
                     [] {
                       auto s = Repeat({{Op::kQuiet}}, 15);
                       s.push_back({Op::kRead, 0x40, 1});
                       auto t = Repeat({{Op::kQuiet}}, 15);
                       s.insert(s.end(), t.begin(), t.end());
                       return s;
                     }(),
                     0}),
    [](const auto& info) {
      std::string n = info.param.what;
      for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST(Detector, OffNeverSaysIdle) {
  IdleDetector d;
  d.SetEnabled(false);
  EXPECT_EQ(FirstIdle(d, Repeat(kPass, 10)), 0u);
  EXPECT_EQ(FirstIdle(d, Repeat({{Op::kQuiet}}, 40)), 0u);
  d.Reset();
  EXPECT_FALSE(d.Enabled()) << "a chip reset keeps the setting";
}

TEST(Detector, JumpsToTheNextEventAtMostOneMillisecondOnAndNeverPastTheLimit) {
  Clock clock;
  clock.AdvanceTo(Millis(5));
  EXPECT_EQ(IdleDetector::JumpTarget(clock, Seconds(1)), Millis(6)) << "no event: the longest jump";
  auto id = clock.At(Millis(5) + Micros(300), [] {});
  EXPECT_EQ(IdleDetector::JumpTarget(clock, Seconds(1)), Millis(5) + Micros(300)) << "to the event";
  EXPECT_EQ(IdleDetector::JumpTarget(clock, Millis(5) + Micros(100)), Millis(5) + Micros(100)) << "to the limit";
  EXPECT_EQ(IdleDetector::JumpTarget(clock, Millis(4)), Millis(5)) << "never back";
  clock.Cancel(id);
}

// ---------------------------------------------------------------------------
// The whole program with and without skipping.

struct Seen {
  std::vector<std::pair<SimTime, uint64_t>> screens;  // time of each change, hash of what shows
  std::vector<Buzzer::Sound> sounds;
  uint64_t lcd_transactions = 0;
};

uint64_t ScreenHash(const Mt12864j& lcd) {
  uint64_t h = 1469598103934665603ull;
  for (int page = 0; page < 8; page++)
    for (int x = 0; x < Mt12864j::kWidth; x++) h = (h ^ lcd.ShownColumn(page, x)) * 1099511628211ull;
  return (h ^ (lcd.Backlight() ? 1 : 0)) * 1099511628211ull;
}

std::string ArmImage() { return ArmImagePath("boardcheck"); }

// boardcheck for `span`: DOWN pressed at 5 s (a click, the marker moves), then
// untouched (past the backlight's 10 s time-out on a 12 s run).
Seen RunBoardcheck(const std::string& engine, bool skipping, SimTime span) {
  SessionOptions o;
  o.program = engine == "arm" ? ArmImage() : "boardcheck";
  o.program_dir = BOARD_BIN_DIR;
  std::string error;
  auto session = Session::Create(o, error);
  EXPECT_TRUE(session) << error;
  Seen seen;
  if (!session) return seen;
  session->GetEngine().Idle().SetEnabled(skipping);
  Board& b = session->GetBoard();
  Mt12864j& lcd = b.GetLcd();
  lcd.OnChange([&] { seen.screens.emplace_back(b.GetClock().Now(), ScreenHash(lcd)); });
  b.GetClock().At(Seconds(5), [&b] { b.GetButtons().Tap(Button::kDown, Millis(200)); });
  EXPECT_TRUE(session->RunFor(span)) << session->StopReason();
  seen.sounds = b.GetBuzzer().Sounds();
  seen.lcd_transactions = lcd.GetCounts().Transactions();
  return seen;
}

class SkippingChangesNothing : public ::testing::TestWithParam<const char*> {};

TEST_P(SkippingChangesNothing, OnTheScreenOrTheBuzzer) {
  const std::string engine = GetParam();
  if (engine == "arm") {
    SKIP_UNLESS_ARM_IMAGE(ArmImage());
  }
  // What the screen shows follows events within a pass of the main loop. A
  // step the loop takes from a flag set a few passes before (the click: the
  // console sets it, the buzzer starts a pass later) may wait for the next
  // tick, 1 ms on; the scenarios allow more than that.
  constexpr SimTime kTolerance = Micros(100);
  constexpr SimTime kStepTolerance = Millis(1);
  // On the ARM engine a run without skipping is slow: up to the click only.
  const SimTime span = engine == "arm" ? Seconds(6) : Seconds(12);
  const Seen skipped = RunBoardcheck(engine, true, span);
  const Seen full = RunBoardcheck(engine, false, span);

  ASSERT_GT(full.screens.size(), 10u) << "logos, menu, marker, status line, backlight";
  ASSERT_EQ(skipped.screens.size(), full.screens.size());
  for (size_t i = 0; i < full.screens.size(); i++) {
    EXPECT_EQ(skipped.screens[i].second, full.screens[i].second) << "screen " << i;
    const SimTime a = skipped.screens[i].first, b = full.screens[i].first;
    EXPECT_LE(a > b ? a - b : b - a, kTolerance)
        << "screen " << i << " at " << a / kTicksPerUs << " us with skipping, " << b / kTicksPerUs << " us without";
  }
  EXPECT_EQ(skipped.lcd_transactions, full.lcd_transactions);
  ASSERT_EQ(skipped.sounds.size(), full.sounds.size());
  ASSERT_GE(full.sounds.size(), 1u) << "the click of the DOWN press";
  for (size_t i = 0; i < full.sounds.size(); i++) {
    const SimTime da = skipped.sounds[i].start, db = full.sounds[i].start;
    EXPECT_LE(da > db ? da - db : db - da, kStepTolerance)
        << "sound " << i << " at " << da / kTicksPerUs << " us with skipping, " << db / kTicksPerUs << " us without";
    const SimTime la = skipped.sounds[i].Length(), lb = full.sounds[i].Length();
    EXPECT_LE(la > lb ? la - lb : lb - la, kTolerance) << "sound " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, SkippingChangesNothing, ::testing::Values("host", "arm"));

}  // namespace
