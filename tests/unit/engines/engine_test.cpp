// The host engine running whole programs: chip resets restart the program
// from fresh static state; the backup domain lives on, also across runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "boardsim/session.h"
#include "engine/host_engine.h"

namespace {

using board::Millis;
using board::Seconds;

std::string TempDir(const std::string& name) {
  // The process id keeps test processes running side by side out of each other's folders. The path
  // is cleared but not created here.
  auto dir = std::filesystem::temp_directory_path() / ("boardsim-test-" + name + "-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  return dir.string();
}

TEST(HostEngine, WatchdogResetRestartsFromFreshStaticsAndKeepsTheBackupDomain) {
  std::string error;
  auto program = board::SharedObjectProgram::Load(std::string(BOARD_BIN_DIR) + "/resetprobe.so", error);
  ASSERT_TRUE(program) << error;
  board::Board b;
  board::HostEngine engine(b, *program);
  // Halfway between the tenth reset, at about 100 ms, and the eleventh, at about 110 ms, so small
  // shifts in start-up time don't change the counts.
  engine.RunUntil(Millis(105));
  // The probe's watchdog runs out every 10 ms: ten resets, eleven starts.
  ASSERT_EQ(b.Resets().size(), 10u);
  for (const auto& r : b.Resets()) EXPECT_EQ(r.cause, "watchdog");
  EXPECT_EQ(b.GetBkp().Register(6), 11u) << "every start counted in the battery-backed register";
  EXPECT_EQ(b.GetBkp().Register(7), 0u) << "no start saw the statics the previous one left";
}

TEST(Session, SecondRunWithTheSameStateFolderContinuesTheCalendar) {
  const std::string dir = TempDir("calendar");
  board::SessionOptions o;
  o.program_dir = BOARD_BIN_DIR;
  o.state_dir = dir;
  o.strict = true;
  std::string error;
  uint32_t first_counter = 0;
  {
    // The block ends the first session before the second is created; the state folder and
    // first_counter are what carries over.
    auto s = board::Session::Create(o, error);
    ASSERT_TRUE(s) << error;
    ASSERT_TRUE(s->RunFor(Seconds(10))) << s->StopReason();
    first_counter = s->GetBoard().GetBkp().Counter();
    ASSERT_TRUE(s->SaveState(error)) << error;
  }
  // A fresh backup domain starts at 21:01:00 during start-up; the calendar has run most of the 10 s since.
  EXPECT_GE(first_counter, 21u * 3600 + 60 + 5);
  // 21:01:00 is 75660 s, so the counter must lie between 75665 and 75670.
  EXPECT_LE(first_counter, 21u * 3600 + 60 + 10);
  std::ifstream saved(std::filesystem::path(dir) / "backup-domain.txt");
  // The extra parentheses around the first iterator keep the line from being parsed as a function
  // declaration.
  std::string text((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("REG_01 0x0000555A"), std::string::npos) << text;
  // 0x0000000A is the 10 that the second run reads back from register 5.
  EXPECT_NE(text.find("REG_05 0x0000000A"), std::string::npos) << text;
  {
    auto s = board::Session::Create(o, error);
    ASSERT_TRUE(s) << error;
    // Read before any RunFor, so the value comes from the saved state and not from the program.
    EXPECT_EQ(s->GetBoard().GetBkp().Counter(), first_counter) << "no time passes between runs";
    ASSERT_TRUE(s->RunFor(Seconds(5))) << s->StopReason();
    // Had start-up set the calendar to 21:01:00 again, the counter would be 75665 at most, below
    // the 75670 or more expected here.
    EXPECT_EQ(s->GetBoard().GetBkp().Counter(), first_counter + 5);
    EXPECT_EQ(s->GetBoard().GetBkp().Register(5), 10u);
  }
  std::filesystem::remove_all(dir);
}

// No state folder is given: the calendar has to survive inside the one board object.
TEST(Session, PowerCycleKeepsTheCalendarRunningOnTheBattery) {
  board::SessionOptions o;
  o.program_dir = BOARD_BIN_DIR;
  std::string error;
  auto s = board::Session::Create(o, error);
  ASSERT_TRUE(s) << error;
  ASSERT_TRUE(s->RunFor(Seconds(2)));
  const uint32_t before = s->GetBoard().GetBkp().Counter();
  s->GetBoard().PowerCycle(Seconds(3600));
  ASSERT_TRUE(s->RunFor(Seconds(2)));
  // The 3600 s without power count in full, plus the 2 s run afterwards.
  EXPECT_EQ(s->GetBoard().GetBkp().Counter(), before + 3600 + 2);
  // The one entry is the power cycle; the session's first start is not listed as a reset.
  ASSERT_EQ(s->GetBoard().Resets().size(), 1u);
  EXPECT_EQ(s->GetBoard().Resets()[0].cause, "power-on");
  EXPECT_EQ(s->Failures(), "none");
}

}  // namespace
