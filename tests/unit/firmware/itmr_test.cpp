// The 1 ms tick on TIMER3 and the elapsed-time test around the counter's wrap.
#include <gtest/gtest.h>

#include "chip_lib.h"
#include "clk.h"
#include "itmr.h"
#include "module_harness.h"

namespace {

using board::Millis;

TEST(Itmr, TicksOncePerMillisecondOfSimulatedTime) {
  uint32_t ticks = 0;
  test::ModuleHarness h([&] {
    clk_CoreConfig();
    itmr_Init();
    itmr_Delay(999);  // returns once more than 999 ms have passed
    ticks = itmr_GetTick();
  });
  ASSERT_TRUE(h.RunToEnd());
  EXPECT_EQ(ticks, 1000u);
  // 1000 periods of 96001 clocks at 96 MHz, after about 1 ms of clock set-up.
  EXPECT_GE(h.Engine().FinishedAt(), Millis(1000));
  EXPECT_LT(h.Engine().FinishedAt(), Millis(1003));
}

struct IsTimeCase {
  const char* what;
  uint32_t now;
  uint32_t stime;
  uint32_t ival;
  bool expected;
};

class ItmrIsTime : public ::testing::TestWithParam<IsTimeCase> {};

TEST_P(ItmrIsTime, ComparesElapsedTicks) {
  const IsTimeCase c = GetParam();
  bool result = !c.expected;
  test::ModuleHarness h([&] {
    clk_CoreConfig();
    itmr_Init();
    while (itmr_GetTick() != c.now) {
    }
    result = itmr_IsTime(c.stime, c.ival);
  });
  ASSERT_TRUE(h.RunToEnd());
  EXPECT_EQ(result, c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ItmrIsTime,
    ::testing::Values(IsTimeCase{"ival 0, same tick", 5, 5, 0, false}, IsTimeCase{"ival 0, next tick", 6, 5, 0, true},
                      IsTimeCase{"exactly ival passed", 1005, 5, 1000, false},
                      IsTimeCase{"one more than ival", 1006, 5, 1000, true},
                      // Taken 5 ticks before the counter wrapped to 0, read 3 ticks after it.
                      IsTimeCase{"across the wrap, 8 passed, ival 7", 3, 0xFFFFFFFBu, 7, true},
                      IsTimeCase{"across the wrap, 8 passed, ival 8", 3, 0xFFFFFFFBu, 8, false},
                      IsTimeCase{"ival 0xFFFFFFFF wraps to always true", 5, 5, 0xFFFFFFFFu, true},
                      IsTimeCase{"ival 0xFFFFFFFF, stime in the future", 5, 100, 0xFFFFFFFFu, true}));

}  // namespace
