// The whole boardcheck program's terminal on each engine: a host script that
// sends one command and waits for its answer gets the line rate, and the
// answer starts soon after the command's LF. The ARM engine counts the
// image's instructions as cycles, so its figure is the board's.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "boardsim/session.h"
#include "serial_harness.h"
#include "arm_images.h"

namespace {

using board::Millis;
using board::SimTime;

constexpr const char* kHelp = "help function!\r\n\r\n>";

class TerminalProgram : public ::testing::TestWithParam<const char*> {};

TEST_P(TerminalProgram, PacedCommandsAtTheLineRate) {
  const std::string engine = GetParam();
  if (engine == "arm") {
    SKIP_UNLESS_ARM_IMAGE(board::ArmImagePath("boardcheck"));
  }
  board::SessionOptions o;
  o.program_dir = BOARD_BIN_DIR;
  o.engine = engine;
  o.strict = true;
  std::string error;
  auto s = board::Session::Create(o, error);
  ASSERT_TRUE(s) << error;
  test::PeerLog peer(s->GetBoard());
  board::SerialPeer& host = s->GetBoard().Uart1Peer();
  ASSERT_TRUE(s->RunFor(board::Seconds(6))) << s->StopReason();  // start-up and its logos
  host.Send("connect\n");
  ASSERT_TRUE(s->RunFor(Millis(20))) << s->StopReason();
  ASSERT_EQ(peer.Take(), "hello: >");

  const test::PacedRun r =
      test::PacedCommands(s->GetBoard(), peer, [&](SimTime span) { return s->RunFor(span); }, "help\n", kHelp, 100);
  ASSERT_EQ(r.failure, "") << s->StopReason();
  std::printf("boardcheck on the %s engine, paced help at 115200: %s\n", engine.c_str(), r.Describe().c_str());
  EXPECT_LT(r.latency_max_us, 1000) << "the main loop answers within a millisecond of the LF";
  EXPECT_GT(r.line_bound_us / r.per_command_us, 0.9);
}

INSTANTIATE_TEST_SUITE_P(Engines, TerminalProgram, ::testing::Values("host", "arm"));

}  // namespace
