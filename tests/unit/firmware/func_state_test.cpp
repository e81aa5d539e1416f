// The function board's non-volatile parts across a restart of boardsim with
// the same state folder: the DS1339 keeps its date and time (start-up does
// not set it again), and every memory keeps its contents.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "models/ds1339.h"
#include "models/ds1621s.h"
#include "models/fram.h"
#include "models/m95m02.h"
#include "models/mram.h"
#include "models/serial_flash.h"
#include "boardsim/session.h"

namespace {

using board::Seconds;

std::unique_ptr<board::Session> Start(const std::filesystem::path& dir) {
  board::SessionOptions options;
  options.program = "boardcheck-func";
  options.program_dir = BOARD_BIN_DIR;
  options.strict = true;
  options.state_dir = dir.string();
  std::string error;
  auto s = board::Session::Create(options, error);
  EXPECT_TRUE(s) << error;
  return s;
}

TEST(FuncState, ClockAndMemoriesSurviveARestartWithTheSameStateFolder) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("func_state_test." + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  {
    auto s = Start(dir);
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->RunFor(Seconds(8)));
    board::Board& b = s->GetBoard();
    // A new DS1339 reads year 00: start-up set it to 10.06.16 21:01:00.
    EXPECT_EQ(b.Get<board::Ds1339>().Register(6), 0x16);
    EXPECT_EQ(b.Get<board::Ds1339>().Register(2), 0x21);
    b.Get<board::M95m02>().Contents()[100] = 0x5A;
    b.Get<board::Mram>().Contents()[100] = 0x6B;
    b.Get<board::Fram>().Contents()[100] = 0x7C;
    b.Get<board::SerialFlash>().Contents()[3 * 65536] = 'T';
    std::string error;
    ASSERT_TRUE(s->SaveState(error)) << error;
  }
  for (const char* f : {"ds1339.txt", "ds1621s.txt", "m95m02.bin", "mram.bin", "fram.bin", "sflash.bin"})
    EXPECT_TRUE(std::filesystem::exists(dir / f)) << f;
  {
    auto s = Start(dir);
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->RunFor(Seconds(8)));
    board::Board& b = s->GetBoard();
    board::Ds1339& rtc = b.Get<board::Ds1339>();
    EXPECT_EQ(rtc.Register(4), 0x10);
    EXPECT_EQ(rtc.Register(5), 0x06);
    EXPECT_EQ(rtc.Register(6), 0x16);
    // Set at about 4 s of the first run, saved at 8 s, 8 s more now: 21:01:12 or so, not 21:01:0x again.
    EXPECT_EQ(rtc.Register(1), 0x01);
    EXPECT_GE(rtc.Register(0), 0x10) << "the clock went on from the saved time";
    EXPECT_EQ(b.Get<board::M95m02>().Contents()[100], 0x5A);
    EXPECT_EQ(b.Get<board::Mram>().Contents()[100], 0x6B);
    EXPECT_EQ(b.Get<board::Fram>().Contents()[100], 0x7C);
    EXPECT_EQ(b.Get<board::SerialFlash>().Contents()[3 * 65536], 'T');
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
