// Listeners on the board's lines end with whoever put them there: a scenario
// runner's watchers of UART1's far end, the Ethernet wire and the ARINC
// connectors go with the runner, so a board that outlives many runs (the
// scenario fuzzer runs one per input) does not collect them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "boardsim/scenario.h"
#include "boardsim/session.h"
#include "core/listeners.h"
#include "models/arinc429_line.h"
#include "models/eth_phy.h"

namespace {

TEST(Listeners, ASubscriptionEndsWithItsToken) {
  board::Listeners<int> list;
  std::vector<std::string> heard;
  list.Add([&](int v) { heard.push_back("kept " + std::to_string(v)); });
  board::Subscription moved;
  {
    board::Subscription a = list.Subscribe([&](int v) { heard.push_back("a " + std::to_string(v)); });
    board::Subscription b = list.Subscribe([&](int v) { heard.push_back("b " + std::to_string(v)); });
    moved = std::move(b);
    list.Call(1);
  }
  list.Call(2);
  moved.Cancel();
  list.Call(3);
  EXPECT_EQ(heard, (std::vector<std::string>{"kept 1", "a 1", "b 1", "kept 2", "b 2", "kept 3"}));
  EXPECT_EQ(list.Size(), 1u);
}

TEST(Listeners, ATokenOutlivingItsListIsHarmless) {
  board::Subscription s;
  {
    board::Listeners<> list;
    s = list.Subscribe([] {});
  }
  s.Cancel();  // the list is gone: nothing to take out, nothing touched
}

struct Counts {
  size_t uart = 0, eth = 0, arinc = 0;
  bool operator==(const Counts&) const = default;
};

Counts Count(board::Board& b) {
  Counts c{b.Uart1Peer().ReceiveListeners()};
  if (auto* phy = b.Find<board::EthPhy>()) c.eth = phy->TransmitListeners();
  for (const char* name : {"arinc3", "arinc4"})
    if (auto* conn = b.Find<board::Arinc429Connector>(name)) c.arinc += conn->TransmitListeners();
  return c;
}

TEST(ScenarioRunner, ItsListenersEndWithIt) {
  for (const char* program : {"boardcheck", "boardcheck-func"}) {
    board::SessionOptions options;
    options.program_dir = BOARD_BIN_DIR;
    options.program = program;
    std::string error;
    auto session = board::Session::Create(options, error);
    ASSERT_TRUE(session) << error;
    const Counts before = Count(session->GetBoard());
    for (int i = 0; i < 3; i++) {
      board::ScenarioRunner runner(*session);
      const Counts during = Count(session->GetBoard());
      EXPECT_EQ(during.uart, before.uart + 1) << program;
      EXPECT_GT(during.eth + during.arinc, before.eth + before.arinc) << program;
    }
    EXPECT_EQ(Count(session->GetBoard()), before) << program << ": listeners left behind by 3 runners";
  }
}

}  // namespace
