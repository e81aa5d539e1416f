// The function board's I2C drivers (software I2C, DS1339, BMP085, DS1621S)
// against the chip models on PE3/PE4 with the board's pull-ups.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>

#include "bmp085.h"
#include "buzzer.h"
#include "buzzer_melody.h"
#include "clk.h"
#include "ds1339_RTC.h"
#include "ds1621s_temp.h"
#include "i2c_soft.h"
#include "input_harness.h"
#include "itmr.h"
#include "models/bmp085.h"
#include "models/ds1339.h"
#include "models/ds1621s.h"
#include "models/i2c_bus.h"
#include "module_harness.h"
#include "multiplexer.h"
#include "rtc.h"
#include "wdt.h"

namespace {

using board::Millis;
using board::Seconds;

// The function board's I2C segment as the board wires it (PE3, PE4, pull-ups).
struct I2cRig {
  // Binds references to models that the board owns, so a rig must not be used after its board is
  // gone.
  explicit I2cRig(board::Board& b)
      : bus(b.Get<board::I2cBus>()), rtc(b.Get<board::Ds1339>()), baro(b.Get<board::Bmp085>()),
        therm(b.Get<board::Ds1621s>()) {}
  board::I2cBus& bus;
  board::Ds1339& rtc;
  board::Bmp085& baro;
  board::Ds1621s& therm;
};

// Runs `body` as the program after the clock, tick, decoder and I2C set-up.
std::unique_ptr<test::ModuleHarness> RunI2c(const std::function<void(I2cRig&, board::Board&)>& body,
                                         board::SimTime limit = Seconds(60),
                                         const std::function<void(I2cRig&)>& before = nullptr) {
  // Still empty when the lambda captures it by reference. It is filled once the board exists and
  // before RunToEnd starts the program, which dereferences it.
  std::unique_ptr<I2cRig> rig;
  auto h = std::make_unique<test::ModuleHarness>([&](board::Board& b) {
    clk_CoreConfig();
    itmr_Init();
    multiplexer_Init();
    MULTI_CS_HIGH;
    i2c_init();
    body(*rig, b);
  });
  board::Board& b = h->Board();
  rig = std::make_unique<I2cRig>(b);
  // Sets the chip models up before the firmware's first instruction, for instance the temperature
  // that the first conversion will measure.
  if (before) before(*rig);
  EXPECT_TRUE(h->RunToEnd(limit));
  EXPECT_EQ(b.Log().Count(board::AccessIssue::FirmwareError), 0u) << "I2C timing or another firmware error";
  // Standard mode: no SCL period shorter than 10 us.
  EXPECT_GE(rig->bus.GetStats().min_bit_period, board::Micros(10));
  EXPECT_FALSE(rig->bus.Busy()) << "every transaction ends with a STOP";
  return h;
}

// Reads the model's registers directly, so it adds no bus traffic and does not depend on the
// driver's own read.
std::vector<uint8_t> Regs(board::Ds1339& rtc, int first, int count) {
  std::vector<uint8_t> v;
  for (int i = 0; i < count; i++) v.push_back(rtc.Register(first + i));
  return v;
}

TEST(FuncDs1339, SetWritesTheBcdBurstFromRegisterZero) {
  std::vector<uint8_t> after_set, a_second_later;
  TTime read{};
  RunI2c([&](I2cRig& rig, board::Board&) {
    // The arguments run date, month, two-digit year, hour, minute, second, while the chip's
    // registers start at the seconds.
    rtc_set(31, 12, 99, 23, 59, 59);
    after_set = Regs(rig.rtc, 0, 7);
    read = ds1339_read_time();
    itmr_Delay(1000);
    a_second_later = Regs(rig.rtc, 0, 7);
  });
  // Seconds, minutes, hours, weekday, date, month and year, with the decimal digits as BCD
  // nibbles: 59 is stored as 0x59. The weekday for this date is 7.
  EXPECT_EQ(after_set, (std::vector<uint8_t>{0x59, 0x59, 0x23, 0x07, 0x31, 0x12, 0x99}));
  EXPECT_EQ(read.year, 99);
  EXPECT_EQ(read.month, 12);
  EXPECT_EQ(read.date, 31);
  EXPECT_EQ(read.hour, 23);
  EXPECT_EQ(read.min, 59);
  EXPECT_EQ(read.sec, 59);
  EXPECT_EQ(read.msec, 0);
  // One second carries through every field: the weekday wraps from 7 to 1, the year from 99 to 00,
  // and the century bit turns month 0x01 into 0x81.
  EXPECT_EQ(a_second_later, (std::vector<uint8_t>{0x00, 0x00, 0x00, 0x01, 0x01, 0x81, 0x00}));
}

TEST(FuncDs1339, AlarmSetWritesFromRegisterSevenAndNullZeroesTheTime) {
  std::vector<uint8_t> alarm, zeroed;
  RunI2c([&](I2cRig& rig, board::Board&) {
    rtc_set(10, 6, 16, 21, 1, 0);
    alarm_set(7, 30, 0);
    alarm = Regs(rig.rtc, 7, 4);
    rtc_null();
    zeroed = Regs(rig.rtc, 0, 7);
  });
  // Seconds, minutes, hours and day of alarm 1. In 0xC8 the top bit masks the day comparison, so
  // the alarm matches on the time alone and repeats daily.
  EXPECT_EQ(alarm, (std::vector<uint8_t>{0x00, 0x30, 0x07, 0xC8}));
  EXPECT_EQ(zeroed, (std::vector<uint8_t>(7, 0x00)));
}

TEST(FuncDs1339, TimeReadMasksTheControlBitsOfEachRegister) {
  TTime t{};
  RunI2c([&](I2cRig&, board::Board&) {
    // 12/24 bit in the hours, century bit in the month: not part of the time.
    rtc_write_time(RTC_HR_REG_ADDR, 40 + 21);  // BCD 0x61: bit 6 set, hour 21
    rtc_write_time(RTC_MON_REG_ADDR, 80 + 6);  // BCD 0x86: century, June
    t = ds1339_read_time();
  });
  // rtc_write_time stores its decimal argument as BCD, so 61 becomes 0x61. Without bit 6 that is
  // 0x21, hour 21; likewise 0x86 without bit 7 is month 6.
  EXPECT_EQ(t.hour, 21);
  EXPECT_EQ(t.month, 6);
}

TEST(FuncDs1339, AlarmStatusCountsAlarmOneOnly) {
  // Bit 0 of the status register is the alarm 1 flag, bit 1 the alarm 2 flag and bit 7 the
  // oscillator-stop flag. Only bit 0 may change the result, so 0x81 gives 1 and 0x02 gives 0.
  struct Case {
    uint8_t flags;
    unsigned char want;
  } cases[] = {{0x00, 0}, {0x01, 1}, {0x81, 1}, {0x02, 0}, {0x03, 1}, {0x80, 0}};
  for (const Case& c : cases) {
    unsigned char got = 9;
    RunI2c([&](I2cRig& rig, board::Board&) {
      clear_alarm();
      // alarm_status reports 0 without asking the chip for a second after a clear, so the wait
      // must outlast that second before the flags are tried.
      itmr_Delay(1001);
      rig.rtc.SetStatusFlags(c.flags);
      got = alarm_status();
    });
    EXPECT_EQ(got, c.want) << "status 0x" << std::hex << int(c.flags);
  }
}

TEST(FuncDs1339, NoBusTrafficWithinTheSecondAfterAClear) {
  unsigned starts_before = 0, starts_within = 0, starts_after = 0;
  unsigned char within = 9, after = 9;
  RunI2c([&](I2cRig& rig, board::Board&) {
    clear_alarm();
    rig.rtc.SetStatusFlags(board::Ds1339::kA1f);
    // Counted after clear_alarm, so that the clear's own transfers stay out of the comparison.
    starts_before = rig.bus.GetStats().starts;
    itmr_Delay(999);
    within = alarm_status();
    starts_within = rig.bus.GetStats().starts;
    // 999 + 2 ms puts the second call just past the one-second limit.
    itmr_Delay(2);
    after = alarm_status();
    starts_after = rig.bus.GetStats().starts;
  });
  EXPECT_EQ(within, 0);
  EXPECT_EQ(starts_within, starts_before) << "no START on the bus";
  EXPECT_EQ(after, 1);
  EXPECT_EQ(starts_after, starts_before + 2) << "START and repeated START of one register read";
}

TEST(FuncDs1339, AlarmWorkPlaysMelodyOneAtTheAlarmTimeAndClearsTheFlag) {
  board::SimTime set_at = 0, first_note = 0;
  // Starts with the A1F bit set, so the final check cannot pass unless the register was really
  // read.
  uint8_t status_after = 0xFF;
  int32_t sung = 0;
  RunI2c(
      [&](I2cRig& rig, board::Board& b) {
        buzzer_Init();
        wdt_Init();
        rtc_set(10, 6, 16, 7, 29, 57);
        alarm_set(7, 30, 0);
        clear_alarm();
        set_at = b.GetClock().Now();
        while (b.GetBuzzer().Sounds().empty() && !itmr_IsTime(0, 10000)) alarm_Work();
        // Stays 0 if the loop gave up at its ten-second limit, which the first assertion after the
        // run then reports.
        if (!b.GetBuzzer().Sounds().empty()) first_note = b.GetBuzzer().Sounds().front().start;
        sung = song;
        status_after = rig.rtc.Register(0x0F);
      },
      Seconds(120));
  ASSERT_NE(first_note, 0u) << "the alarm never sounded";
  EXPECT_EQ(sung, 1);
  // 07:29:57 set about 0.1 s before: the alarm second 07:30:00 begins about 2.9 s later.
  EXPECT_NEAR(test::Ms(first_note - set_at), 2900, 150);
  EXPECT_EQ(status_after & board::Ds1339::kA1f, 0) << "A1F cleared after the melody";
}

TEST(FuncDs1339, SynchronizeMovesTheDs1339TimeIntoTheCalendar) {
  TTime cal{};
  RunI2c([&](I2cRig&, board::Board&) {
    rtc_Init();
    rtc_set(5, 3, 20, 8, 30, 15);
    system_time_synchronize();
    cal = rtc_GetTime();
  });
  // The chip keeps only two digits of the year; the calendar gets 20 as 2020.
  EXPECT_EQ(cal.year, 2020);
  EXPECT_EQ(cal.month, 3);
  EXPECT_EQ(cal.date, 5);
  EXPECT_EQ(cal.hour, 8);
  EXPECT_EQ(cal.min, 30);
  EXPECT_EQ(cal.sec, 15);
}

// The data sheet's calculation of true pressure at oversampling 1, written
// again here as the firmware description states it: every division by a
// power of two an integer division toward zero, B4 and B7 unsigned.
int32_t DataSheetPressure(const bmp085_calibration_coefficients_type& c, int32_t ut, int32_t up) {
  // Must agree with the oversampling used for the raw reading, which the table test takes with
  // RawPressure(1).
  const int oss = 1;
  // Division, not a shift: -5 / 4 is -1, while an arithmetic right shift by two would give -2. The
  // product fits 32 bits: with these coefficients its largest magnitude is 55921 * 32757, about
  // 1.83 billion.
  int32_t x1 = (ut - c.ac6) * c.ac5 / (1 << 15);
  int32_t x2 = c.mc * (1 << 11) / (x1 + c.md);
  const int32_t b6 = x1 + x2 - 4000;
  // Squared in 64 bits, because a 32-bit square overflows once b6 passes 46340.
  const int64_t b6sq = static_cast<int64_t>(b6) * b6 / (1 << 12);
  x1 = static_cast<int32_t>(c.b2 * b6sq / (1 << 11));
  x2 = c.ac2 * b6 / (1 << 11);
  int32_t x3 = x1 + x2;
  const int32_t b3 = (((c.ac1 * 4 + x3) << oss) + 2) / 4;
  x1 = c.ac3 * b6 / (1 << 13);
  x2 = static_cast<int32_t>(c.b1 * b6sq / (1 << 16));
  x3 = ((x1 + x2) + 2) / 4;
  const uint32_t b4 = c.ac4 * static_cast<uint32_t>(x3 + 32768) / (1u << 15);
  const uint32_t b7 = (static_cast<uint32_t>(up) - static_cast<uint32_t>(b3)) * (50000 >> oss);
  // Doubling before the division keeps one more bit of precision, but from 0x80000000 on it would
  // overflow 32 bits, so the quotient is doubled instead.
  int32_t p = b7 < 0x80000000u ? static_cast<int32_t>(b7 * 2 / b4) : static_cast<int32_t>(b7 / b4 * 2);
  x1 = (p / 256) * (p / 256);
  x1 = (x1 * 3038) / (1 << 16);
  x2 = (-7357 * p) / (1 << 16);
  // For p = 100000, p / 256 is 390, x1 becomes 7050 and x2 -11225. The correction is (7050 - 11225
  // + 3791) / 16 = -24, giving 99976 Pa.
  return p + (x1 + x2 + 3791) / 16;
}

TEST(FuncBmp085, PressureFollowsTheDataSheetAlgorithmOverATable) {
  const double temps[] = {-40, -5.5, 0, 15, 25, 37.3, 85};
  const double pressures[] = {30000, 54321, 69964, 90000, 100000, 101325, 110000};
  struct Reading {
    double t, p;
    int16_t ut;
    int32_t up, pa;
  };
  std::vector<Reading> readings;
  bmp085_calibration_coefficients_type cal{};
  uint8_t id = 0;
  RunI2c(
      [&](I2cRig& rig, board::Board&) {
        barometr_init();
        // Copied from the driver, so the expected pressures use the same coefficients as the
        // firmware.
        cal = bmp085.calibration_coefficients;
        id = bmp085_readID();
        for (double t : temps)
          for (double p : pressures) {
            rig.baro.SetTemperature(t);
            rig.baro.SetPressure(p);
            // Read before the pressure at each point, because the compensation depends on the raw
            // temperature and the expected value is worked out from this same reading.
            const int16_t ut = bmp085_read_temperature();
            const int32_t pa = bmp085_read_pressure();
            readings.push_back({t, p, ut, rig.baro.RawPressure(1), pa});
          }
      },
      Seconds(120));
  EXPECT_EQ(id, 0x55);
  // Pinned one by one because DataSheetPressure takes these values from the driver: a wrongly
  // loaded coefficient would otherwise shift both sides of the comparison alike.
  EXPECT_EQ(cal.ac1, 408);
  EXPECT_EQ(cal.ac2, -72);
  EXPECT_EQ(cal.ac3, -14383);
  EXPECT_EQ(cal.ac4, 32741);
  EXPECT_EQ(cal.ac5, 32757);
  EXPECT_EQ(cal.ac6, 23153);
  EXPECT_EQ(cal.b1, 6190);
  EXPECT_EQ(cal.b2, 4);
  EXPECT_EQ(cal.mb, -32768);
  EXPECT_EQ(cal.mc, -8711);
  EXPECT_EQ(cal.md, 2868);
  // Seven temperatures by seven pressures. Stopping here keeps a short list from passing the loop
  // below.
  ASSERT_EQ(readings.size(), 49u);
  for (const Reading& r : readings) {
    EXPECT_EQ(r.pa, DataSheetPressure(cal, r.ut, r.up)) << r.t << " degC, " << r.p << " Pa";
    // The chip computes with the data sheet's rounding down; the firmware's
    // rounding toward zero of negative intermediates (cold, low B6) moves
    // the result by a few pascal. Above about 51 degC these coefficients
    // give UT > 32767, which the firmware keeps as a negative int16_t.
    if (r.ut >= 0) {
      EXPECT_NEAR(r.pa, r.p, 10.0) << r.t << " degC: the set pressure comes back";
    }
    // Of the temperatures in the table only 85 degC lies above 51. Its readings skip the closeness
    // check but must still match the formula.
    EXPECT_EQ(r.ut < 0, r.t > 51) << r.t;
  }
}

TEST(FuncBmp085, AltitudeAndMillimetresOfMercury) {
  int32_t mmhg = 0;
  int16_t ut = 0;
  RunI2c([&](I2cRig& rig, board::Board&) {
    barometr_init();
    rig.baro.SetPressure(100000);
    rig.baro.SetTemperature(25);
    ut = bmp085_read_temperature();
    mmhg = get_pressure_mmHg();
  });
  EXPECT_EQ(mmhg, 751);
  // 101325 Pa is the standard sea-level pressure. The cast drops the fraction, so any result
  // within a metre of zero passes.
  EXPECT_EQ(static_cast<int>(CalcAltitudeFromPressure(101325)), 0);
  EXPECT_NEAR(CalcAltitudeFromPressure(100000), 111.0, 1.0);
  EXPECT_GT(ut, 0);
}

TEST(FuncDs1621s, ReadsWholeDegreesAfterContinuousConversion) {
  // The result is the signed whole-degree byte seen as unsigned: -1 reads as 255 and -40 as 256 -
  // 40 = 216. A half degree is dropped, so 25.5 gives 25.
  struct Case {
    double celsius;
    unsigned char want;
  } cases[] = {{25.0, 25}, {25.5, 25}, {0.0, 0}, {-1.0, 255}, {-40.0, 216}, {85.0, 85}};
  for (const Case& c : cases) {
    unsigned char got = 0;
    uint8_t config = 0;
    uint16_t th = 0, tl = 0;
    RunI2c(
        [&](I2cRig& rig, board::Board&) {
          ds1621S_cont_conversion();
          // Gives the conversion just started time to finish before the reading is taken.
          itmr_Delay(1000);
          got = ds1621s_readTemp();
          config = rig.therm.Config();
          th = rig.therm.Th();
          tl = rig.therm.Tl();
        },
        Seconds(60), [&](I2cRig& rig) { rig.therm.SetTemperature(c.celsius); });
    EXPECT_EQ(got, c.want) << c.celsius;
    EXPECT_EQ(config & 0x03, 0x02) << "continuous conversion, output active high";
    // The high byte holds whole degrees: 0x28 is 40 degC, and the 0x0A below is 10 degC.
    EXPECT_EQ(th, 0x2800);
    EXPECT_EQ(tl, 0x0A00);
  }
}

TEST(FuncI2c, AbsentChipIsNotAcknowledgedAndReadsHigh) {
  uint8_t ack = 0, byte = 0, read = 0;
  RunI2c([&](I2cRig&, board::Board&) {
    // Returns the level of the acknowledge bit. With no chip to pull SDA low, the pull-up leaves
    // it at 1.
    ack = mcu_i2c_write(0x90);
    byte = mcu_i2c_write_byte(0x90, 0x00);
    // Cleared first, so an 0xFF afterwards must have come from the idle bus.
    uint8_t b[2] = {0, 0};
    mcu_i2c_read_len(0x90, 0x00, b, 2);
    read = b[1];
  });
  EXPECT_EQ(ack, 1);
  EXPECT_EQ(byte, 1) << "address not acknowledged";
  EXPECT_EQ(read, 0xFF);
}

// Measured, not asserted: how long one refresh of the board-functions
// menu's readouts holds the main loop, and the I2C bit rate on the wire.
TEST(FuncBench, ReadoutRefreshBlocksTheMainLoop) {
  board::SimTime took = 0, bit = 0;
  unsigned char degrees = 0;
  int32_t mmhg = 0;
  RunI2c([&](I2cRig& rig, board::Board& b) {
    barometr_init();
    ds1621S_cont_conversion();
    itmr_Delay(1000);
    const board::SimTime t0 = b.GetClock().Now();
    degrees = ds1621s_readTemp();
    bmp085_read_temperature();
    mmhg = get_pressure_mmHg();
    took = b.GetClock().Now() - t0;
    bit = rig.bus.GetStats().min_bit_period;
  });
  // The readouts are checked along with the time, so that a read that failed quickly cannot pass
  // for a fast one.
  EXPECT_EQ(degrees, 25);
  EXPECT_EQ(mmhg, 761);
  // The rate is the inverse of the period: 10 us prints as 1000 / 10 = 100 kHz.
  std::printf("readout refresh: %.1f ms of simulated time; I2C: shortest SCL period %.1f us (%.1f kHz)\n",
              test::Ms(took), static_cast<double>(bit) / board::kTicksPerUs,
              1e3 * board::kTicksPerUs / static_cast<double>(bit));
}

}  // namespace
