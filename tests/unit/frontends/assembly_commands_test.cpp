// Scenario commands of the board's assembly: expect-pin on pins and nets,
// fault NAME off; bad lines refused with the accepted forms.
#include <gtest/gtest.h>

#include "boardsim/scenario.h"
#include "boardsim/session.h"

namespace {

// One script line and the start of the error it must give.
struct BadLine {
  const char* line;
  const char* message;
};

TEST(AssemblyCommands, BadPinAndFaultLinesAreRefusedWithTheAcceptedForms) {
  const BadLine cases[] = {
      {"expect-pin PG3 high",
       "t.scn:1: unknown pin or net \"PG3\"; accepted: a port pin PA0..PF15 or a net: PS2_CLK PS2_DATA"},
      {"expect-pin PE6 on", "t.scn:1: level \"on\": expected high or low"},
      {"expect-pin PE6", "t.scn:1: expected: expect-pin PIN|NET high|low"},
      {"fault hse offf", "t.scn:1: expected off or nothing, not \"offf\""},
      {"fault crystal off", "t.scn:1: unknown fault \"crystal\"; accepted: hse, pll, lse"},
  };
  board::SessionOptions o;
  o.program_dir = BOARD_BIN_DIR;
  std::string error;
  auto session = board::Session::Create(o, error);
  ASSERT_TRUE(session) << error;
  for (const BadLine& c : cases) {
    board::ScenarioRunner runner(*session);
    std::string why;
    EXPECT_FALSE(runner.Parse(c.line, "t.scn", why)) << c.line;
    // rfind with position 0 can match only at the start, so this is a prefix test: the error may
    // go on after the listed text.
    EXPECT_EQ(why.rfind(c.message, 0), 0u) << c.line << "\n  gave: " << why;
  }
}

TEST(AssemblyCommands, ExpectPinReadsTheNetAndNamesWhoPullsItLow) {
  board::SessionOptions o;
  o.program_dir = BOARD_BIN_DIR;
  o.ps2 = "none";
  std::string error;
  auto session = board::Session::Create(o, error);
  ASSERT_TRUE(session) << error;
  board::Net& data = *session->GetBoard().FindNet("PS2_DATA");
  // The driver's label matters: the failure text must name it as the one holding the net low.
  data.Drive(data.AddDriver("probe clip"), true);
  board::ScenarioRunner runner(*session);
  ASSERT_TRUE(runner.Parse("expect-pin PS2_DATA low\nexpect-pin PE8 low\nexpect-pin PS2_DATA high\n", "t.scn", error))
      << error;
  std::string failure;
  EXPECT_FALSE(runner.Run(failure));
  EXPECT_NE(failure.find("t.scn:3: expect-pin PS2_DATA high"), std::string::npos) << failure;
  EXPECT_NE(failure.find("PS2_DATA is low, pulled low by probe clip"), std::string::npos) << failure;
}

}  // namespace
