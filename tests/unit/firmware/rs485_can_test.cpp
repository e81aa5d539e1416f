// RS485 and CAN line tests at driver level: a toggle of the transmit line
// every 5 s (the first writes the low it starts with, so the line first
// rises at the second), and the receive line reads the board's own line only
// through the loop-back plug, the idle high without it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "can.h"
#include "chip_lib.h"
#include "clk.h"
#include "itmr.h"
#include "module_harness.h"
#include "rs485.h"

namespace {

using board::Seconds;

struct Change {
  uint32_t tick;
  board::SimTime at;
  int tx;  // what the test reports as Tx: the level of the next toggle
  int rx;  // the receive pin
};

struct LineCase {
  const char* what;
  bool rs485;
  std::optional<board::SimTime> plug_at;  // loop-back plugged at this time
  bool transmitter_off = false;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.what; }

struct LineRun {
  std::vector<Change> changes;       // every change of the two reported states
  std::vector<board::SimTime> line_edges;  // when the transmit pin changed
};

LineRun RunTest(const LineCase& c, uint32_t until_tick) {
  LineRun run;
  test::ModuleHarness h([&](board::Board& board) {
    clk_CoreConfig();
    itmr_Init();
    if (c.rs485) {
      rs485_Init();
      if (c.transmitter_off) rs485_TransmitterCtrl(0);
    } else {
      can_Init();
    }
    int last_tx = -1, last_rx = -1;
    while (itmr_GetTick() < until_tick) {
      char tx = 0, rx = 0;
      if (c.rs485)
        rs485_TestWork(&tx, &rx);
      else
        can_TestWork(&tx, &rx);
      if (tx != last_tx || rx != last_rx) run.changes.push_back({itmr_GetTick(), board.GetClock().Now(), tx, rx});
      last_tx = tx;
      last_rx = rx;
    }
  });
  board::Board& b = h.Board();
  b.GetPort('C').OnChange(c.rs485 ? 13 : 12, [&](bool) {
    run.line_edges.push_back(b.GetClock().Now());
  });
  if (c.plug_at)
    b.GetClock().At(*c.plug_at, [&b, &c] { (c.rs485 ? b.Rs485() : b.Can()).SetLoopback(true); });
  EXPECT_TRUE(h.RunToEnd(Seconds(30)));
  return run;
}

class LineTests : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineTests, TxTogglesEvery5sAndRxFollowsOnlyThroughThePlug) {
  const LineCase& c = GetParam();
  const LineRun run = RunTest(c, 21000);
  // Toggles once strictly more than 5000 ms have passed. Tx shows the level
  // the next toggle writes: 0 before the first, then 1, 0, 1, ... The line
  // starts low and the first toggle writes 0 again, so it first rises at the
  // second toggle; from then on Tx is always the opposite of the line.
  std::vector<uint32_t> toggles;
  std::vector<board::SimTime> toggle_times;
  int tx = 0;
  for (const Change& ch : run.changes) {
    if (ch.tx != tx) {
      toggles.push_back(ch.tick);
      toggle_times.push_back(ch.at);
    }
    tx = ch.tx;
  }
  ASSERT_EQ(run.changes.front().tx, 0) << "Tx before the first toggle";
  ASSERT_EQ(toggles.size(), 4u);
  EXPECT_NEAR(toggles[0], 5001, 1);
  for (size_t i = 1; i < toggles.size(); i++) EXPECT_EQ(toggles[i] - toggles[i - 1], 5001u);
  // After start-up (the pin goes from the transceiver's pull-up to a low output).
  std::vector<board::SimTime> edges;
  for (board::SimTime t : run.line_edges)
    if (t > board::Millis(100)) edges.push_back(t);
  ASSERT_EQ(edges.size(), 3u) << "the first toggle leaves the line low, each later one changes it";
  for (size_t i = 0; i < edges.size(); i++) {
    EXPECT_LE(edges[i], toggle_times[i + 1]);
    EXPECT_GT(edges[i] + board::Micros(10), toggle_times[i + 1]) << "the line changes as the toggle is reported";
  }
  for (const Change& ch : run.changes) {
    const bool plugged = c.plug_at && ch.at >= *c.plug_at;
    size_t done = 0;
    while (done < toggles.size() && toggles[done] <= ch.tick) done++;
    const int line_high = done >= 2 && done % 2 == 0;
    EXPECT_EQ(ch.tx, static_cast<int>(done % 2)) << c.what << " at " << ch.tick << " ms";
    const int expect_rx = plugged && !c.transmitter_off ? line_high : 1;
    EXPECT_EQ(ch.rx, expect_rx) << c.what << " at " << ch.tick << " ms";
    if (plugged && !c.transmitter_off && done > 0) {
      EXPECT_NE(ch.rx, ch.tx) << "Rx differs from Tx after a toggle";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, LineTests,
                         ::testing::Values(LineCase{"RS485 without the plug", true, std::nullopt},
                                           LineCase{"RS485 with the plug", true, board::SimTime{0}},
                                           LineCase{"RS485 plugged at 7 s", true, Seconds(7)},
                                           LineCase{"RS485 plugged, transmitter disabled", true, board::SimTime{0}, true},
                                           LineCase{"CAN without the plug", false, std::nullopt},
                                           LineCase{"CAN with the plug", false, board::SimTime{0}},
                                           LineCase{"CAN plugged at 12 s", false, Seconds(12)}));

TEST(Rs485, TransmitterEnableIsOnAfterStartUp) {
  test::ModuleHarness h([&] {
    clk_CoreConfig();
    itmr_Init();
    rs485_Init();
  });
  ASSERT_TRUE(h.RunToEnd());
  EXPECT_TRUE(h.Board().GetPort('C').IsOutput(10));
  EXPECT_TRUE(h.Board().GetPort('C').Level(10));
}

}  // namespace
