// Register-level tests of the chip's models on the board's bus.
#include <gtest/gtest.h>

#include <vector>

#include "board.h"

namespace {

using board::Board;
using board::Millis;
using board::SimTime;

constexpr uint32_t kIwdg = 0x40068000, kRstClk = 0x40020000, kTimer1 = 0x40070000, kPortE = 0x400C8000;

class Models : public ::testing::Test {
 protected:
  void W(uint32_t addr, uint32_t v) { b.GetBus().Write(addr, v, 4); }
  uint32_t R(uint32_t addr) { return b.GetBus().Read(addr, 4); }
  void RunTo(SimTime t) { b.GetClock().AdvanceTo(t); }
  void EnableAllClocks() { W(kRstClk + 0x1C, 0xFFFFFFFF); }
  Board b;
};

TEST_F(Models, WatchdogResetsTheChip4096x64LsiPeriodsAfterTheLastReload) {
  EnableAllClocks();
  W(kIwdg + 0x0, 0x5555);
  W(kIwdg + 0x4, 4);  // /64
  EXPECT_EQ(R(kIwdg + 0xC) & 1u, 1u) << "PVU is set while the prescaler update runs";
  W(kIwdg + 0x8, 0xFFF);
  W(kIwdg + 0x0, 0xCCCC);
  RunTo(board::Seconds(3));
  W(kIwdg + 0x0, 0xAAAA);  // last reload at 3 s
  const SimTime period = SimTime{4096} * 64 * board::kTicksPerSecond / 40000;  // 6.5536 s
  RunTo(board::Seconds(3) + period - 1);
  EXPECT_TRUE(b.Resets().empty());
  RunTo(board::Seconds(3) + period);
  ASSERT_EQ(b.Resets().size(), 1u);
  EXPECT_EQ(b.Resets()[0].cause, "watchdog");
  EXPECT_EQ(b.Resets()[0].at, board::Seconds(3) + period);
  // The reset stops the watchdog and returns the clock gates to their reset values.
  EXPECT_FALSE(b.GetIwdg().Running());
  EXPECT_EQ(R(kRstClk + 0x1C), (1u << 4) | (1u << 27));
}

TEST_F(Models, WatchdogIgnoresPrescalerAndReloadWithoutTheAccessKey) {
  EnableAllClocks();
  W(kIwdg + 0x4, 6);
  W(kIwdg + 0x8, 5);
  EXPECT_EQ(R(kIwdg + 0x4), 0u);
  EXPECT_EQ(R(kIwdg + 0x8), 0xFFFu);
  EXPECT_EQ(b.Log().Count(board::AccessIssue::FirmwareError), 2u);
}

TEST_F(Models, WatchdogListenersSeeEachReloadKeyWriteAndNoOtherKey) {
  EnableAllClocks();
  std::vector<SimTime> reloads;
  board::Subscription watching = b.GetIwdg().SubscribeReload([&] { reloads.push_back(b.GetClock().Now()); });
  W(kIwdg + 0x0, 0x5555);
  W(kIwdg + 0x0, 0xCCCC);  // start
  W(kIwdg + 0x0, 0xAAAB);
  W(kIwdg + 0x0, 0);
  EXPECT_TRUE(reloads.empty()) << "access, start and wrong keys are no reloads";
  RunTo(Millis(7));
  W(kIwdg + 0x0, 0xAAAA);
  RunTo(Millis(9));
  W(kIwdg + 0x0, 0x1234AAAA);  // only the low halfword is the key
  EXPECT_EQ(reloads, (std::vector<SimTime>{Millis(7), Millis(9)}));
  EXPECT_EQ(b.GetIwdg().ExpiresAt(), Millis(9) + b.GetIwdg().Timeout()) << "the reload the listener saw took effect";
  watching.Cancel();
  W(kIwdg + 0x0, 0xAAAA);
  EXPECT_EQ(reloads.size(), 2u) << "a cancelled subscription hears no more";
}

struct OscCase {
  const char* fault;
  uint32_t expect_status;  // CLOCK_STATUS after HSE and PLL were switched on
  uint64_t expect_hclk;    // after selecting PLL x6 from HSE
  unsigned firmware_errors = 0;  // reports of switching the CPU to a stopped source (the chip would stop)
};

class ClockFaults : public ::testing::TestWithParam<OscCase> {};

TEST_P(ClockFaults, ReadyFlagsAndCpuClock) {
  board::FaultSet faults;
  if (*GetParam().fault) faults.Add(GetParam().fault);
  Board b(faults);
  auto& bus = b.GetBus();
  bus.Write(kRstClk + 0x08, 1, 4);        // HSE on
  bus.Write(kRstClk + 0x0C, 2, 4);        // CPU_C1 = HSE
  bus.Write(kRstClk + 0x04, 4 | (5 << 8), 4);  // PLL on, x6
  b.GetClock().AdvanceTo(Millis(5));
  EXPECT_EQ(bus.Read(kRstClk, 4), GetParam().expect_status);
  bus.Write(kRstClk + 0x0C, 2 | 4 | (1 << 8), 4);  // C2 = PLL, HCLK = C3
  EXPECT_EQ(b.GetRstClk().HclkHz(), GetParam().expect_hclk);
  EXPECT_EQ(b.CycleTicks(), board::kTicksPerSecond / GetParam().expect_hclk);
  unsigned stopped = 0;
  for (const auto& [msg, n] : b.Log().Messages(board::AccessIssue::FirmwareError))
    if (msg.find("not running") != std::string::npos) stopped += n;
  EXPECT_EQ(stopped, GetParam().firmware_errors) << "switching the CPU to a stopped source";
}

INSTANTIATE_TEST_SUITE_P(Cases, ClockFaults,
                         // Without its crystal or lock the stage has no clock: the board goes on from HSI.
                         ::testing::Values(OscCase{"", 0x6, 96'000'000}, OscCase{"hse", 0x2, 8'000'000, 1},
                                           OscCase{"pll", 0x4, 8'000'000, 1}));

TEST_F(Models, TimerReloadEventAndCaptureOnFallingEdge) {
  EnableAllClocks();
  W(kRstClk + 0x24, 1u << 24);  // TIMER1 clock on, HCLK/1 (8 MHz HSI)
  W(kTimer1 + 0x08, 7999);     // ARR: 1 ms at 8 MHz
  W(kTimer1 + 0x28, (1u << 4) | (1u << 15));  // CH3: capture on falling edge
  W(kTimer1 + 0x58, (1u << 1) | (1u << 7));   // IE: ARR and CH3 capture
  W(kTimer1 + 0x0C, 1);                       // count
  RunTo(Millis(1) - board::PeriodOf(8'000'000) * 2);
  EXPECT_EQ(R(kTimer1 + 0x54) & 2u, 0u);
  RunTo(Millis(1));
  EXPECT_EQ(R(kTimer1 + 0x54) & 2u, 2u);
  EXPECT_TRUE(b.GetNvic().PendingIrqs() & (1u << 14)) << "TIMER1 line pends IRQ 14";
  // A falling edge on PE5 (the PS/2 clock) captures the count into CCR3.
  board::Port& pe = b.GetPort('E');
  W(kPortE + 0x0C, 1u << 5);  // digital
  pe.Drive(5, true);
  RunTo(Millis(1) + board::Micros(250));
  pe.Drive(5, false);
  EXPECT_EQ(R(kTimer1 + 0x54) & (1u << 7), 1u << 7);
  EXPECT_EQ(R(kTimer1 + 0x18), 2000u) << "250 us into the second period";
  W(kTimer1 + 0x54, ~(1u << 7));  // zeros clear flags
  EXPECT_EQ(R(kTimer1 + 0x54) & (1u << 7), 0u);
  EXPECT_EQ(R(kTimer1 + 0x54) & 2u, 2u);
}

TEST_F(Models, GatedOffBlockIsAFirmwareError) {
  b.Log().SetStrict(true);
  R(kTimer1);
  EXPECT_NE(b.Log().StrictFailure().find("TIMER1 while its clock"), std::string::npos) << b.Log().StrictFailure();
}

TEST_F(Models, NvicTakesOnlyStrictlyHigherPriorities) {
  board::Nvic& n = b.GetNvic();
  W(0xE000E100, (1u << 14) | (1u << 16));      // enable TIMER1 and TIMER3
  W(0xE000E40C, 0);       // IRQ12..15: priority 0
  W(0xE000E410, 3u << 6);  // IRQ16: priority 3
  n.SetLine(16, true);
  EXPECT_EQ(n.ExceptionToTake(false), 32);
  EXPECT_EQ(n.ExceptionToTake(true), 0) << "PRIMASK masks it";
  n.Activate(32);
  n.SetLine(16, false);
  n.SetLine(14, true);
  EXPECT_EQ(n.ExceptionToTake(false), 30) << "priority 0 pre-empts priority 3";
  n.Activate(30);
  n.SetLine(14, false);
  n.Deactivate(30);
  EXPECT_EQ(n.ExceptionToTake(false), 0);
  n.Deactivate(32);
  EXPECT_FALSE(n.AnyActive());
}

}  // namespace
