// The ADC, DAC and external-bus models on the assembled board, at register
// level through the bus: conversion time from the clock chain, the
// end-of-conversion flag and interrupt, the loop-back code; the NAND window
// open only in NAND mode, for byte accesses, with R/B in CONTROL bit 7.
#include <gtest/gtest.h>

#include "board.h"
#include "models/adc.h"
#include "models/analog_loop.h"
#include "models/nand_flash.h"

namespace {

using board::Micros;
using board::Millis;

constexpr uint32_t kRstClk = 0x40020000, kAdc = 0x40088000, kDac = 0x40090000, kEbc = 0x400F0000;
constexpr uint32_t kNand = 0x77000000;

// The clock tree as boardcheck sets it: HSE 16 MHz, PLL x6, all gates on.
void Clocks(board::Board& b) {
  b.GetBus().Write(kRstClk + 0x08, 1, 4);  // HSE on
  b.GetClock().AdvanceTo(b.GetClock().Now() + Millis(2));
  b.GetBus().Write(kRstClk + 0x0C, 2, 4);  // CPU_C1 = HSE
  b.GetBus().Write(kRstClk + 0x1C, 0xFFFFFFFF, 4);
}

struct ClockCase {
  const char* what;
  uint32_t adc_mco;
  uint32_t cfg;
  board::SimTime conversion;  // 0: no clock
};
void PrintTo(const ClockCase& c, std::ostream* os) { *os << c.what; }

class AdcClock : public ::testing::TestWithParam<ClockCase> {};

// 28 periods of the converter clock; the conversion ends with EOCIF, the
// interrupt when enabled, and the result with its channel.
TEST_P(AdcClock, AConversionTakes28PeriodsOfItsClock) {
  const ClockCase& c = GetParam();
  board::Board b;
  Clocks(b);
  b.Get<board::AnalogLoop>().SetInputMillivolts(1412);  // code 2000
  b.GetBus().Write(kRstClk + 0x14, c.adc_mco, 4);
  b.GetBus().Write(kAdc + 0x20, 1u << 4, 4);  // ECOIF_IE
  b.GetBus().Write(kAdc + 0x00, c.cfg, 4);
  b.GetBus().Write(kAdc + 0x00, c.cfg | 2u, 4);  // GO
  const board::Adc& adc = b.Get<board::Adc>();
  EXPECT_EQ(adc.ConversionTime(), c.conversion);
  if (!c.conversion) {
    EXPECT_EQ(b.Log().Count(board::AccessIssue::FirmwareError), 1u) << "a start without a clock is reported";
    return;
  }
  b.GetClock().AdvanceTo(b.GetClock().Now() + c.conversion - 1);
  EXPECT_EQ(b.GetBus().Read(kAdc + 0x20, 4) & 4u, 0u) << "not done one tick early";
  EXPECT_FALSE(((b.GetNvic().PendingIrqs() >> 17) & 1u));
  b.GetClock().AdvanceTo(b.GetClock().Now() + 1);
  EXPECT_EQ(b.GetBus().Read(kAdc + 0x20, 4) & 4u, 4u);
  EXPECT_TRUE(((b.GetNvic().PendingIrqs() >> 17) & 1u));
  EXPECT_EQ(b.GetBus().Read(kAdc + 0x18, 4), 2000u | (3u << 16)) << "code 2000 from channel 3";
  EXPECT_EQ(b.GetBus().Read(kAdc + 0x20, 4) & 4u, 0u) << "reading the result clears EOCIF";
}

INSTANTIATE_TEST_SUITE_P(
    Chain, AdcClock,
    ::testing::Values(
        // boardcheck: ADC_C1 = CPU_C1 (16 MHz), ADC_C2 = ADC_C1, ADC_C3 / 256: 62.5 kHz; DIVCLK does not apply.
        ClockCase{"boardcheck's 0x2F20 with REG_CLKS: 448 us", 0x2F20, 0xFEC2F035, Micros(448)},
        ClockCase{"ADC_C3_SEL 8: 16 MHz / 2", 0x2820, 0x00000035, 28 * board::PeriodOf(8000000)},
        ClockCase{"HCLK / 2^DIVCLK without REG_CLKS: HSI 8 MHz / 8", 0, 0x00003031, 28 * board::PeriodOf(1000000)},
        ClockCase{"ADC_CLK_EN off: no clock", 0x0F20, 0x00000035, 0}));

TEST(AdcModel, ALostResultSetsOverwriteAndTheLoopBackGivesTheDacCode) {
  board::Board b;
  Clocks(b);
  b.GetBus().Write(kRstClk + 0x14, 0x2F20, 4);
  b.GetBus().Write(kDac + 0x00, 1u << 2, 4);   // DAC0 on
  b.GetBus().Write(kDac + 0x04, 0x0FD2, 4);    // 4050
  b.Get<board::AnalogLoop>().SetLoopback(true);
  for (int i = 0; i < 2; i++) {
    b.GetBus().Write(kAdc + 0x00, 0x35 | 2u, 4);
    b.GetClock().AdvanceTo(b.GetClock().Now() + Micros(500));
  }
  EXPECT_EQ(b.GetBus().Read(kAdc + 0x20, 4) & 5u, 5u) << "EOCIF and OVERWRITE";
  EXPECT_EQ(b.GetBus().Read(kAdc + 0x18, 4) & 0xFFFu, 4050u);
  b.GetBus().Write(kAdc + 0x20, 0, 4);
  EXPECT_EQ(b.GetBus().Read(kAdc + 0x20, 4) & 1u, 0u) << "written 0, OVERWRITE clears";
  // 100 conversions of boardcheck's cycle: 44.8 ms of its 1000 ms.
  EXPECT_LT(100 * b.Get<board::Adc>().ConversionTime(), Millis(50));
}

// The NAND window opens with the bus's NAND mode, takes byte accesses only,
// and CONTROL bit 7 follows the chip's R/B line.
TEST(EbcModel, TheNandWindowOpensInNandModeForBytesAndBit7IsRB) {
  board::Board b;
  Clocks(b);
  EXPECT_EQ(b.GetBus().Read(kNand + 0x80000, 1), 0u);
  EXPECT_EQ(b.Log().Count(board::AccessIssue::FirmwareError), 1u) << "closed while the bus is off";
  b.GetBus().Write(kEbc + 0x00, 4, 4);  // NAND mode
  EXPECT_EQ(b.GetBus().Read(kEbc + 0x00, 4), 4u | 0x80u) << "ready";
  b.GetBus().Write(kNand + 0x200480, 0, 1);  // read ID: 0x90, one address cycle
  EXPECT_EQ(b.GetBus().Read(kNand + 0x80000, 1), 0xECu);
  EXPECT_EQ(b.GetBus().Read(kNand + 0x80000, 1), 0xF1u);
  b.GetBus().Read(kNand + 0x80000, 2);
  EXPECT_EQ(b.Log().Count(board::AccessIssue::FirmwareError), 2u) << "a 16-bit access is refused";
  // Erase (0x60, two address cycles, 0xD0): busy for 2 ms.
  b.GetBus().Write(kNand + 0x568300, 0, 1);
  b.GetBus().Write(kNand + 0x568300, 0, 1);
  EXPECT_EQ(b.GetBus().Read(kEbc + 0x00, 4) & 0x80u, 0u) << "busy";
  b.GetClock().AdvanceTo(b.GetClock().Now() + board::NandFlash::kEraseTime);
  EXPECT_EQ(b.GetBus().Read(kEbc + 0x00, 4) & 0x80u, 0x80u) << "ready again";
}

}  // namespace
