// The calendar clock against the backup-domain model: first start, restart,
// day fold with month and year roll-over, unpowered days, the failed clock.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "chip_lib.h"
#include "clk.h"
#include "error.h"
#include "itmr.h"
#include "module_harness.h"
#include "rtc.h"

namespace {

using board::Millis;
using board::Seconds;

std::string Show(const TTime& t) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%02u.%02u.%04u %02u:%02u:%02u", t.date, t.month, t.year, t.hour, t.min, t.sec);
  return buf;
}

TTime Make(uint16_t d, uint16_t m, uint16_t y, uint16_t hh, uint16_t mm, uint16_t ss) {
  TTime t{};
  t.year = y;
  t.month = m;
  t.date = d;
  t.hour = hh;
  t.min = mm;
  t.sec = ss;
  return t;
}

void Start() {
  clk_CoreConfig();
  itmr_Init();
  rtc_Init();
}

// The first start sets the start date; the next start finds it kept in the
// backup domain and goes on from it instead of setting it again.
TEST(Rtc, FirstStartSetsTheStartDateAndTheNextStartGoesOnFromIt) {
  int boots = 0;
  TTime first{}, next{};
  test::ModuleHarness h([&] {
    boots++;
    Start();
    if (boots == 1) {
      first = rtc_GetTime();
      itmr_Delay(3001);
      NVIC_SystemReset();
    }
    next = rtc_GetTime();
  });
  ASSERT_TRUE(h.RunToEnd());
  ASSERT_EQ(boots, 2);
  EXPECT_EQ(Show(first), "10.06.2016 21:01:00");
  EXPECT_EQ(first.msec, 0);
  EXPECT_EQ(Show(next), "10.06.2016 21:01:03");
}

TEST(Rtc, RestartKeepsTheDateAndTheRunningCounter) {
  int boots = 0;
  TTime before{}, after{};
  test::ModuleHarness h([&] {
    boots++;
    Start();
    if (boots == 1) {
      TTime set = Make(5, 3, 2020, 8, 30, 0);
      rtc_TimeSet(&set);
      // A little over 5 s after the write landed, whatever the tick's phase then.
      itmr_Delay(5001);
      before = rtc_GetTime();
      NVIC_SystemReset();
    }
    after = rtc_GetTime();
  });
  ASSERT_TRUE(h.RunToEnd());
  EXPECT_EQ(boots, 2);
  EXPECT_EQ(Show(before), "05.03.2020 08:30:05");
  // The second start spends well under a second (the oscillator is already running).
  EXPECT_EQ(Show(after), "05.03.2020 08:30:05");
  EXPECT_EQ(after.msec, 5000);
}

// The folded day is kept: a restart reads the same day, neither the day
// before (date not stored) nor the day after (day left on the counter).
TEST(Rtc, CounterPastMidnightFoldsIntoTheNextDay) {
  int boots = 0;
  TTime t{}, after_restart{};
  test::ModuleHarness h([&] {
    boots++;
    Start();
    if (boots == 1) {
      BKP_RTC_SetCounter(86399);
      BKP_RTC_WaitForUpdate();
      itmr_Delay(1000);
      t = rtc_GetTime();
      NVIC_SystemReset();
    }
    after_restart = rtc_GetTime();
  });
  ASSERT_TRUE(h.RunToEnd());
  ASSERT_EQ(boots, 2);
  EXPECT_EQ(Show(t), "11.06.2016 00:00:00");
  EXPECT_EQ(Show(after_restart), "11.06.2016 00:00:00");
}

struct RollCase {
  TTime from;
  const char* next;  // date one second after 23:59:59
};

class RtcRollOver : public ::testing::TestWithParam<RollCase> {};

TEST_P(RtcRollOver, OneSecondAfterTheLastOfTheDay) {
  TTime t{};
  test::ModuleHarness h([&] {
    Start();
    TTime set = GetParam().from;
    rtc_TimeSet(&set);
    itmr_Delay(1000);
    t = rtc_GetTime();
  });
  ASSERT_TRUE(h.RunToEnd());
  EXPECT_EQ(Show(t).substr(0, 16), std::string(GetParam().next) + " 00:00");
}

INSTANTIATE_TEST_SUITE_P(Cases, RtcRollOver,
                         ::testing::Values(RollCase{Make(31, 12, 2015, 23, 59, 59), "01.01.2016"},
                                           RollCase{Make(28, 2, 2016, 23, 59, 59), "29.02.2016"},
                                           RollCase{Make(29, 2, 2016, 23, 59, 59), "01.03.2016"},
                                           RollCase{Make(28, 2, 2017, 23, 59, 59), "01.03.2017"},
                                           RollCase{Make(28, 2, 2100, 23, 59, 59), "29.02.2100"},
                                           RollCase{Make(30, 4, 2016, 23, 59, 59), "01.05.2016"},
                                           RollCase{Make(31, 1, 2016, 23, 59, 59), "01.02.2016"},
                                           RollCase{Make(30, 11, 2016, 23, 59, 59), "01.12.2016"},
                                           RollCase{Make(15, 7, 2016, 23, 59, 59), "16.07.2016"}));

TEST(Rtc, ThreeUnpoweredDaysAreFoldedOnTheFirstRead) {
  int boots = 0;
  TTime t{}, again{};
  test::ModuleHarness h([&] {
    boots++;
    Start();
    if (boots == 1) {
      TTime set = Make(30, 12, 2016, 12, 0, 0);
      rtc_TimeSet(&set);
      // Off for three days on the battery; the core starts again afterwards.
      h.Board().PowerCycle(Seconds(3 * 86400));
      itmr_GetTick();
    }
    t = rtc_GetTime();
    // The folded date is kept: the next start reads it as it is.
    if (boots == 2) NVIC_SystemReset();
    again = rtc_GetTime();
  });
  ASSERT_TRUE(h.RunToEnd());
  EXPECT_EQ(boots, 3);
  EXPECT_EQ(Show(t), "02.01.2017 12:00:00");
  EXPECT_EQ(Show(again), "02.01.2017 12:00:00");
}

TEST(Rtc, DaysInMonthUseTheCurrentYear) {
  uint8_t leap[14] = {}, plain[14] = {};
  test::ModuleHarness h([&] {
    Start();
    for (uint8_t m = 0; m < 14; m++) leap[m] = rtc_GetDayInMonth(m);
    TTime set = Make(1, 1, 2017, 0, 0, 0);
    rtc_TimeSet(&set);
    for (uint8_t m = 0; m < 14; m++) plain[m] = rtc_GetDayInMonth(m);
  });
  ASSERT_TRUE(h.RunToEnd());
  const uint8_t expect_leap[14] = {30, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31, 30};
  for (int m = 0; m < 14; m++) {
    EXPECT_EQ(leap[m], expect_leap[m]) << "month " << m << " of 2016";
    EXPECT_EQ(plain[m], m == 2 ? 28 : expect_leap[m]) << "month " << m << " of 2017";
  }
}

// A setting made while the crystal is dead is not kept: once the crystal
// runs again, the next start shows the start date, not the setting.
TEST(Rtc, WithoutTheOscillatorTheCalendarReadsZeroAndIgnoresSettings) {
  int boots = 0;
  TTime t{}, repaired{};
  uint32_t errors = 0;
  board::FaultSet faults;
  faults.Add("lse");
  test::ModuleHarness h(
      [&](board::Board& b) {
        boots++;
        Start();
        if (boots == 1) {
          TTime set = Make(1, 1, 2020, 10, 0, 0);
          rtc_TimeSet(&set);
          t = rtc_GetTime();
          errors = error_Is();
          b.SetFault(board::Fault::kLse, false);
          NVIC_SystemReset();
        }
        repaired = rtc_GetTime();
      },
      faults);
  ASSERT_TRUE(h.RunToEnd());
  ASSERT_EQ(boots, 2);
  EXPECT_EQ(errors, LSE_ERROR);
  EXPECT_EQ(t.year, 2000);
  EXPECT_EQ(t.month, 0);
  EXPECT_EQ(t.date, 0);
  EXPECT_EQ(t.hour + t.min + t.sec + t.msec, 0);
  EXPECT_EQ(Show(repaired).substr(0, 10), "10.06.2016") << "the setting did not reach the backup domain";
}

TEST(Rtc, AHangingWriteIsWaitedForOnceThenTheClockCountsAsFailed) {
  uint32_t errors = 0, took = 0;
  board::FaultSet faults;
  faults.Add("rtc-write");
  test::ModuleHarness h(
      [&] {
        clk_CoreConfig();
        itmr_Init();
        const uint32_t start = itmr_GetTick();
        rtc_Init();
        rtc_Init();
        took = itmr_GetTick() - start;
        errors = error_Is();
      },
      faults);
  ASSERT_TRUE(h.RunToEnd());
  EXPECT_EQ(errors, RTC_WAIT2_ERROR);
  // One 3 s time-out (plus the oscillator's start), not one per write: both
  // calendar set-ups of start-up stay inside the watchdog period.
  EXPECT_GT(took, 3000u);
  EXPECT_LT(took, 4000u);
}

}  // namespace
