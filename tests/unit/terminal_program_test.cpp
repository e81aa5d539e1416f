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

  constexpr int kCommands = 100;
  const std::string cmd = "help\n";
  const SimTime ch = test::CharTime(115200);
  const SimTime mid_stop = board::BitPeriod::FromBaud(115200).HalfBits(19);
  SimTime latency_sum = 0, latency_max = 0;
  const SimTime start = s->Now();
  for (int i = 0; i < kCommands; i++) {
    host.Send(cmd);
    const SimTime lf_read = s->Now() + (cmd.size() - 1) * ch + mid_stop;  // the UART has the LF
    const size_t before = peer.All().size();
    std::string got;
    while (got.size() < std::string(kHelp).size()) {
      ASSERT_TRUE(s->RunFor(board::Micros(10))) << s->StopReason();
      got += peer.Take();
      ASSERT_LT(s->Now(), lf_read + Millis(20)) << "no answer to command " << i;
    }
    ASSERT_EQ(got, kHelp);
    const SimTime first = peer.All()[before].at - mid_stop;  // start of the answer's first frame
    const SimTime latency = first > lf_read ? first - lf_read : 0;
    latency_sum += latency;
    latency_max = std::max(latency_max, latency);
  }
  const double per_cmd = static_cast<double>(s->Now() - start) / kCommands / board::kTicksPerUs;
  const double bound = static_cast<double>((cmd.size() + std::string(kHelp).size()) * ch) / board::kTicksPerUs;
  std::printf("boardcheck on the %s engine, paced help at 115200: %.1f us per command (line bound %.1f us), "
              "answer latency mean %.2f us, max %.2f us\n",
              engine.c_str(), per_cmd, bound, static_cast<double>(latency_sum) / kCommands / board::kTicksPerUs,
              static_cast<double>(latency_max) / board::kTicksPerUs);
  EXPECT_LT(latency_max, Millis(1)) << "the main loop answers within a millisecond of the LF";
  EXPECT_GT(bound / per_cmd, 0.9);
}

INSTANTIATE_TEST_SUITE_P(Engines, TerminalProgram, ::testing::Values("host", "arm"));

}  // namespace
