// The MT-12864J model's timing checks: each rule of the controller's data
// sheet breached by one transaction is reported once as a firmware error,
// and a driver that keeps the times (however long it waits) is taken.
#include <gtest/gtest.h>

#include <string>

#include "core/access_log.h"
#include "core/clock.h"
#include "models/mt12864j.h"

namespace {

using board::AccessIssue;
using board::Mt12864j;
using board::SimTime;
using L = Mt12864j::Line;

// The times of one transaction, in ns.
struct Timing {
  unsigned setup = 200;       // A0, R/W, CS changed -> E rises
  unsigned high = 500;        // E high
  unsigned data_setup = 250;  // data changed -> E falls (within the high time)
  unsigned after = 600;       // E falls -> the next transaction's lines change
};

struct Lcd {
  board::Clock clock;
  board::AccessLog log;
  Mt12864j lcd{clock, log};
  void Wait(unsigned ns) { clock.AdvanceTo(clock.Now() + SimTime{ns} * board::kTicksPerUs / 1000); }
  void Reset(unsigned low_ns, unsigned recovery_ns) {
    lcd.Set(L::kRes, true);
    Wait(20000);
    lcd.Set(L::kRes, false);
    Wait(low_ns);
    lcd.Set(L::kRes, true);
    Wait(recovery_ns);
  }
  // A command to both halves (display on), with the given times.
  void Transaction(const Timing& t, uint8_t byte = 0x3F) {
    lcd.Set(L::kA0, false);
    lcd.Set(L::kRw, false);
    lcd.Set(L::kCs0, true);
    lcd.Set(L::kCs1, true);
    Wait(t.setup);
    lcd.Set(L::kE, true);
    Wait(t.high - t.data_setup);
    for (int bit = 0; bit < 8; bit++) lcd.Set(Mt12864j::DataLine(bit), (byte >> bit) & 1);
    Wait(t.data_setup);
    lcd.Set(L::kE, false);
    lcd.Set(L::kCs0, false);
    lcd.Set(L::kCs1, false);
    Wait(t.after);
  }
};

struct TimingCase {
  const char* what;
  Timing second;           // the second of two transactions
  unsigned res_low = 1100, recovery = 12000;
  const char* reported;    // start of the report, nullptr: none
};
void PrintTo(const TimingCase& c, std::ostream* os) { *os << c.what; }

class Mt12864jTiming : public ::testing::TestWithParam<TimingCase> {};

TEST_P(Mt12864jTiming, ReportsTheFirstBreachOfEachRule) {
  const TimingCase& c = GetParam();
  Lcd l;
  l.Reset(c.res_low, c.recovery);
  l.Transaction(Timing{});
  l.Transaction(c.second, 0x3E);
  l.Transaction(c.second, 0x3F);
  EXPECT_EQ(l.lcd.GetCounts().commands, 3u) << c.what << ": the controller takes the bytes either way";
  if (!c.reported) {
    EXPECT_EQ(l.log.Count(AccessIssue::FirmwareError), 0u) << c.what << ": " << l.lcd.FirstTooFast();
    EXPECT_EQ(l.lcd.GetCounts().too_fast, 0u) << c.what;
    return;
  }
  EXPECT_EQ(l.lcd.FirstTooFast().rfind(c.reported, 0), 0u) << c.what << ": " << l.lcd.FirstTooFast();
  EXPECT_EQ(l.log.Messages(AccessIssue::FirmwareError).count(l.lcd.FirstTooFast()), 1u) << c.what;
  EXPECT_EQ(l.log.Messages(AccessIssue::FirmwareError).begin()->second, 1u) << c.what << ": reported once";
  EXPECT_GE(l.lcd.GetCounts().too_fast, 1u) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Mt12864jTiming,
    ::testing::Values(
        TimingCase{"within the data sheet", {}, 1100, 12000, nullptr},
        TimingCase{"slow everywhere (waits instead of the busy flag)", {2000, 3000, 1500, 9000}, 1100, 12000, nullptr},
        TimingCase{"E high too short", {200, 300, 250, 600}, 1100, 12000, "MT-12864J: E fell 291 ns after it rose"},
        TimingCase{"address set-up too short", {100, 500, 250, 600}, 1100, 12000,
                   "MT-12864J: E rose 93 ns after A0, R/W or a chip select changed"},
        TimingCase{"data set-up too short", {200, 500, 150, 600}, 1100, 12000,
                   "MT-12864J: E fell 145 ns after the data lines changed"},
        TimingCase{"E low too short", {200, 500, 250, 200}, 1100, 12000, "MT-12864J: E rose 395 ns after it fell"},
        TimingCase{"cycle too short", {200, 480, 250, 280}, 1100, 12000,
                   "MT-12864J: a transaction came 947 ns after the one before it"},
        TimingCase{"reset pulse too short", {}, 800, 12000, "MT-12864J: RES rose 791 ns after it fell"},
        TimingCase{"transaction right after reset", {}, 1100, 5000,
                   "MT-12864J: a transaction came 5697 ns after RES rose"}));

TEST(Mt12864jTiming, WithoutAClockAnyTimingIsTaken) {
  Mt12864j lcd;
  lcd.Set(L::kRes, true);
  lcd.Set(L::kCs0, true);
  lcd.Set(L::kE, true);
  lcd.Set(L::kE, false);
  EXPECT_EQ(lcd.GetCounts().commands, 1u);
  EXPECT_EQ(lcd.GetCounts().too_fast, 0u);
  EXPECT_TRUE(lcd.FirstTooFast().empty());
}

}  // namespace
