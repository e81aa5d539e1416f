// The I2C chips of the function board on the decoded bus, driven by a
// bit-level master in the test: START/repeated START/STOP, ACK and NACK,
// the 5 us phase rule; DS1339 time keeping, roll-overs and alarms; the
// BMP085's compensation against the data sheet's worked example and the
// raw readings it inverts; the DS1621S conversion and its 9-bit reading.
#include <gtest/gtest.h>

#include <vector>

#include "core/access_log.h"
#include "core/clock.h"
#include "models/bmp085.h"
#include "models/ds1339.h"
#include "models/ds1621s.h"
#include "models/i2c_bus.h"

namespace {

using board::Micros;
using board::Millis;
using board::Seconds;

// Two open-drain lines with pull-ups: the test's master and the chips' pull.
class Wire {
 public:
  // The callback closes the loop between chip and line: a chip's pull is stored first, then the
  // combined level is handed back to the bus, so the bus sees what the wire carries and not what
  // one side wants. The phase is how long the clock runs after each edge the master makes.
  explicit Wire(board::SimTime phase = Micros(5)) : phase_(phase) {
    bus.OnDriveSda([this](bool low) {
      slave_low_ = low;
      bus.SdaChanged(Sda());
    });
  }
  // Wired-AND of the open-drain outputs: the line is high when both the master and the chips let
  // go.
  bool Sda() const { return sda_ && !slave_low_; }
  void Step() { clock.AdvanceTo(clock.Now() + phase_); }
  // The edge is reported before time moves, so the phase that follows is the time the new level is
  // held, which is what the 5 us rule measures.
  void Scl(bool high) {
    bus.SclChanged(high);
    Step();
  }
  // The bus is given the resulting line level, not the master's wish: releasing SDA while a chip
  // holds it low leaves it low.
  void SetSda(bool high) {
    sda_ = high;
    bus.SdaChanged(Sda());
    Step();
  }
  // SDA is released before SCL rises, so the same sequence serves as a repeated START after a
  // byte, when SCL is low. The fall of SDA under a high SCL is the START; SCL is then left low,
  // ready for the first data bit.
  void Start() {
    SetSda(true);
    Scl(true);
    SetSda(false);
    Scl(false);
  }
  // SDA goes low while SCL is still low. Its later rise under a high SCL is then the STOP.
  void Stop() {
    SetSda(false);
    Scl(true);
    SetSda(true);
  }
  // Returns true when acknowledged.
  bool Write(uint8_t b) {
    // Most significant bit first. SDA moves only while SCL is low, since a change under a high SCL
    // would be a START or STOP. SCL stays low for two steps here, one after its fall and one after
    // the SDA change.
    for (int i = 7; i >= 0; i--) {
      SetSda((b >> i) & 1);
      Scl(true);
      Scl(false);
    }
    // The ninth clock belongs to the receiver: the master lets go of SDA, and a low level during
    // the high phase is the acknowledge.
    SetSda(true);
    Scl(true);
    const bool ack = !Sda();
    Scl(false);
    return ack;
  }
  uint8_t Read(bool last) {
    // SDA must be released first, because the previous byte's acknowledge may have left the master
    // pulling it low, and every bit would then read 0.
    SetSda(true);
    uint8_t v = 0;
    for (int i = 0; i < 8; i++) {
      Scl(true);
      v = static_cast<uint8_t>(v << 1 | (Sda() ? 1 : 0));
      Scl(false);
    }
    // A high level after the last byte is the NACK that ends the transfer; a low level asks the
    // chip for another byte.
    SetSda(last);
    Scl(true);
    Scl(false);
    return v;
  }
  // Sets the register pointer with a write, then turns round with a repeated START and the read
  // bit, for example 0xD0 then 0xD1. Acknowledges are not checked here, so a missing chip shows up
  // as bytes of 0xFF.
  std::vector<uint8_t> ReadRegs(uint8_t addr, uint8_t reg, int n) {
    Start();
    Write(addr);
    Write(reg);
    Start();  // repeated START
    Write(addr | 1);
    std::vector<uint8_t> out;
    for (int i = 0; i < n; i++) out.push_back(Read(i == n - 1));
    Stop();
    return out;
  }
  // The register number is sent once; the chip moves its pointer on after each byte, so the bytes
  // land in consecutive registers.
  void WriteRegs(uint8_t addr, uint8_t reg, std::vector<uint8_t> bytes) {
    Start();
    Write(addr);
    Write(reg);
    for (uint8_t b : bytes) Write(b);
    Stop();
  }

  // The bus is built from the clock and the log, so both must stay declared before it.
  board::Clock clock;
  board::AccessLog log;
  board::I2cBus bus{clock, log};

 private:
  board::SimTime phase_;
  bool sda_ = true, slave_low_ = false;
};

TEST(I2cBus, AddressedChipAcknowledgesAndAnAbsentOneReadsHigh) {
  Wire w;
  board::Ds1339 rtc(w.clock);
  w.bus.Attach(rtc);
  w.Start();
  EXPECT_TRUE(w.Write(0xD0));
  EXPECT_TRUE(w.Write(0x08));
  EXPECT_TRUE(w.Write(0x45));
  w.Stop();
  EXPECT_EQ(w.ReadRegs(0xD0, 0x08, 1), std::vector<uint8_t>{0x45});
  // Nobody at 0x90: not acknowledged, and the released line reads 0xFF.
  w.Start();
  EXPECT_FALSE(w.Write(0x91));
  EXPECT_EQ(w.Read(true), 0xFF);
  w.Stop();
  // Just the refused address counts. The master's own NACKs at the end of the two reads are normal
  // protocol and leave the count at 1.
  EXPECT_EQ(w.bus.GetStats().nacks, 1u);
  EXPECT_EQ(w.log.Count(board::AccessIssue::FirmwareError), 0u);
  EXPECT_FALSE(w.bus.Busy());
}

TEST(I2cBus, ClockPhasesShorterThanFiveMicrosecondsAreFirmwareErrors) {
  struct Case {
    board::SimTime phase;
    // The count is of distinct messages, not of short phases. At 4 us the writes keep SCL low for
    // two steps, 8 us, which is enough; it is the bits of a read, with one 4 us step between
    // clocks, that raise the low-phase message.
    unsigned errors;
  } cases[] = {{Micros(5), 0}, {Micros(4), 2}, {Micros(1), 2}};
  for (const Case& c : cases) {
    Wire w(c.phase);
    board::Ds1339 rtc(w.clock);
    w.bus.Attach(rtc);
    w.ReadRegs(0xD0, 0x00, 2);
    const auto& messages = w.log.Messages(board::AccessIssue::FirmwareError);
    EXPECT_EQ(messages.size(), c.errors) << "phase " << c.phase;
    if (c.errors) {
      EXPECT_EQ(messages.count("I2C: SCL high phase shorter than 5 us"), 1u);
      EXPECT_EQ(messages.count("I2C: SCL low phase shorter than 5 us"), 1u);
    }
  }
}

TEST(Ds1339, NewChipReadsYearZeroWithTheOscillatorStopFlag) {
  Wire w;
  board::Ds1339 rtc(w.clock);
  w.bus.Attach(rtc);
  EXPECT_EQ(w.ReadRegs(0xD0, 0x00, 7), (std::vector<uint8_t>{0x00, 0x00, 0x00, 0x01, 0x01, 0x01, 0x00}));
  EXPECT_EQ(w.ReadRegs(0xD0, 0x0F, 1)[0], 0x80);
}

// Registers are BCD, and bit 7 of the month is the century flag, hence 0x81 after the year 99.
// Year 16 has a 29 February and year 17 has not. 3725 s is 1 h 2 min 5 s, taking 21:01:00 to
// 22:03:05. The 990 ms row leaves 10 ms for the bus traffic, in which a written byte takes 27
// steps of 5 us, 135 us.
TEST(Ds1339, CountsTimeAcrossDayMonthYearAndCentury) {
  struct Case {
    std::vector<uint8_t> set;  // sec min hour day date month year
    board::SimTime after;
    std::vector<uint8_t> want;
  } cases[] = {
      {{0x59, 0x59, 0x23, 0x07, 0x31, 0x12, 0x99}, Seconds(1), {0x00, 0x00, 0x00, 0x01, 0x01, 0x81, 0x00}},
      {{0x59, 0x59, 0x23, 0x01, 0x28, 0x02, 0x16}, Seconds(1), {0x00, 0x00, 0x00, 0x02, 0x29, 0x02, 0x16}},
      {{0x59, 0x59, 0x23, 0x01, 0x28, 0x02, 0x17}, Seconds(1), {0x00, 0x00, 0x00, 0x02, 0x01, 0x03, 0x17}},
      {{0x59, 0x59, 0x23, 0x01, 0x30, 0x04, 0x17}, Seconds(1), {0x00, 0x00, 0x00, 0x02, 0x01, 0x05, 0x17}},
      {{0x00, 0x01, 0x21, 0x03, 0x10, 0x06, 0x16}, Seconds(3725), {0x05, 0x03, 0x22, 0x03, 0x10, 0x06, 0x16}},
      {{0x30, 0x00, 0x00, 0x01, 0x01, 0x01, 0x20}, Millis(990), {0x30, 0x00, 0x00, 0x01, 0x01, 0x01, 0x20}},
  };
  for (const Case& c : cases) {
    Wire w;
    board::Ds1339 rtc(w.clock);
    w.bus.Attach(rtc);
    w.WriteRegs(0xD0, 0x00, c.set);
    w.clock.AdvanceTo(w.clock.Now() + c.after);
    EXPECT_EQ(w.ReadRegs(0xD0, 0x00, 7), c.want) << "after setting " << int(c.set[6]) << "-" << int(c.set[5]);
  }
}

TEST(Ds1339, AlarmOneFiresWhenItsUnmaskedFieldsMatch) {
  struct Case {
    const char* what;
    // Bit 7 of each register takes that field out of the comparison. In the last register bit 6
    // selects day of week instead of date, so 0x45 is day 5 while 0x11 is the 11th of the month.
    std::vector<uint8_t> alarm;  // registers 7..10
    unsigned seconds_until;      // from 07:29:50 on 10.06 (day 5); 0: never within two minutes
  } cases[] = {
      {"hours, minutes, seconds (A1M4, DY/DT)", {0x00, 0x30, 0x07, 0xC8}, 10},
      {"seconds only", {0x55, 0x80, 0x80, 0x80}, 5},
      {"every second", {0x80, 0x80, 0x80, 0x80}, 1},
      {"date 11 does not match the 10th", {0x00, 0x30, 0x07, 0x11}, 0},
      {"day of week 5 matches", {0x00, 0x30, 0x07, 0x45}, 10},
  };
  for (const Case& c : cases) {
    Wire w;
    board::Ds1339 rtc(w.clock);
    w.bus.Attach(rtc);
    w.WriteRegs(0xD0, 0x00, {0x50, 0x29, 0x07, 0x05, 0x10, 0x06, 0x16});
    w.WriteRegs(0xD0, 0x07, c.alarm);
    // Clears the status after the alarm is set, so that a flag seen below comes from a match made
    // after this point.
    w.WriteRegs(0xD0, 0x0F, {0x00});
    unsigned fired_at = 0;
    // A poll adds about 0.56 ms of bus time to its second. Over 120 passes that is under 70 ms, so
    // the pass number still equals the seconds elapsed.
    for (unsigned s = 1; s <= 120 && !fired_at; s++) {
      w.clock.AdvanceTo(w.clock.Now() + Seconds(1));
      if (w.ReadRegs(0xD0, 0x0F, 1)[0] & board::Ds1339::kA1f) fired_at = s;
    }
    EXPECT_EQ(fired_at, c.seconds_until) << c.what;
  }
}

TEST(Ds1339, StatusFlagsAreOnlyClearedByWritingAndStateRoundTrips) {
  Wire w;
  board::Ds1339 rtc(w.clock);
  w.bus.Attach(rtc);
  w.WriteRegs(0xD0, 0x0F, {0xFF});
  EXPECT_EQ(w.ReadRegs(0xD0, 0x0F, 1)[0], 0x80) << "writing 1 sets nothing";
  w.WriteRegs(0xD0, 0x0F, {0x00});
  EXPECT_EQ(w.ReadRegs(0xD0, 0x0F, 1)[0], 0x00);
  w.WriteRegs(0xD0, 0x00, {0x58, 0x59, 0x23, 0x07, 0x31, 0x12, 0x99});
  // Saving in the middle of a second checks that the fraction is kept, not just the registers.
  w.clock.AdvanceTo(w.clock.Now() + Millis(500));
  const std::string saved = rtc.SaveState();

  board::Clock later;
  board::Ds1339 again(later);
  std::string error;
  ASSERT_TRUE(again.LoadState(saved, error)) << error;
  // The new clock starts from zero, so the saved half second plus this one takes the seconds from
  // 58 to 59. The hour in PowerOff then leads from 23:59:59 on 31.12.99 to 00:59:59 on 1 January.
  later.AdvanceTo(Millis(500));
  EXPECT_EQ(again.Register(0), 0x59) << "half a second more completes the second";
  again.PowerOff(Seconds(3600));
  EXPECT_EQ(again.Register(1), 0x59);
  EXPECT_EQ(again.Register(2), 0x00) << "an hour off the board, on the battery";
  EXPECT_EQ(again.Register(4), 0x01);
  EXPECT_EQ(again.Register(6), 0x00);

  // A register list that is too short, a list with no SUBSECOND line, and text with no known
  // keyword must each be refused with a reason.
  for (const char* bad : {"REGS 00 11\nSUBSECOND 0\n", "REGS 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n",
                          "nonsense\n"}) {
    board::Ds1339 fresh(later);
    EXPECT_FALSE(fresh.LoadState(bad, error)) << bad;
    EXPECT_FALSE(error.empty());
  }
}

TEST(Bmp085, CompensationGivesTheDataSheetExample) {
  // The data sheet's worked example: UT 27898, UP 23843 at oversampling 0.
  const board::Bmp085Calibration cal;
  // Temperature is in tenths of a degree, so 150 is 15.0 degC; pressure is in pascals. A default
  // calibration holds the example's coefficients.
  EXPECT_EQ(board::Bmp085Compensation::Temperature(cal, 27898), 150);
  EXPECT_EQ(board::Bmp085Compensation::Pressure(cal, 27898, 23843, 0), 69964);
}

TEST(Bmp085, RawReadingsInvertTheCompensation) {
  board::Clock clock;
  board::Bmp085 baro(clock);
  const board::Bmp085Calibration cal;
  for (double t : {-40.0, 0.0, 15.0, 25.0, 85.0}) {
    for (double p : {30000.0, 69964.0, 100000.0, 101325.0, 110000.0}) {
      baro.SetTemperature(t);
      baro.SetPressure(p);
      const int32_t ut = baro.RawTemperature();
      EXPECT_EQ(board::Bmp085Compensation::Temperature(cal, ut), static_cast<int32_t>(t * 10)) << t;
      for (int oss = 0; oss < 4; oss++) {
        const int32_t up = baro.RawPressure(oss);
        // Pressure compensation needs the raw temperature too, so both readings come from the same
        // settings. The result may be 2 Pa off because raw readings are whole steps, whereas the
        // temperature must come back exactly.
        EXPECT_NEAR(board::Bmp085Compensation::Pressure(cal, ut, up, oss), p, 2.0) << t << " degC " << p << " Pa";
      }
    }
  }
}

TEST(Bmp085, ConversionResultAppearsAfterItsConversionTime) {
  Wire w;
  board::Bmp085 baro(w.clock);
  w.bus.Attach(baro);
  EXPECT_EQ(w.ReadRegs(0xEE, 0xD0, 1)[0], 0x55);
  EXPECT_EQ(w.ReadRegs(0xEE, 0xAA, 2), (std::vector<uint8_t>{0x01, 0x98})) << "AC1 408";
  baro.SetTemperature(15.0);
  w.WriteRegs(0xEE, 0xF4, {0x2E});
  EXPECT_EQ(w.ReadRegs(0xEE, 0xF4, 1)[0] & 0x20, 0x20) << "converting";
  EXPECT_EQ(w.ReadRegs(0xEE, 0xF6, 2), (std::vector<uint8_t>{0x80, 0x00})) << "nothing converted yet";
  w.clock.AdvanceTo(w.clock.Now() + Micros(4500));
  const int32_t ut = baro.RawTemperature();
  EXPECT_EQ(w.ReadRegs(0xEE, 0xF6, 2), (std::vector<uint8_t>{static_cast<uint8_t>(ut >> 8), static_cast<uint8_t>(ut)}));
  w.WriteRegs(0xEE, 0xF4, {0x74});  // pressure, oversampling 1: 7.5 ms
  // With about 0.45 ms of addressing in ReadRegs the status is sampled near 7.45 ms, just inside
  // the 7.5 ms conversion. A longer wait or slower bus here would find it finished.
  w.clock.AdvanceTo(w.clock.Now() + Millis(7));
  EXPECT_EQ(w.ReadRegs(0xEE, 0xF4, 1)[0] & 0x20, 0x20);
  w.clock.AdvanceTo(w.clock.Now() + Millis(1));
  const auto raw = w.ReadRegs(0xEE, 0xF6, 3);
  // The result sits left-aligned in 24 bits and is shifted down by 8 minus the oversampling
  // setting, here 7.
  const int32_t up = (raw[0] << 16 | raw[1] << 8 | raw[2]) >> 7;
  EXPECT_EQ(up, baro.RawPressure(1));
}

TEST(Ds1621s, ContinuousConversionAndTheNineBitReading) {
  struct Case {
    double celsius;
    std::vector<uint8_t> want;
  } cases[] = {{25.0, {0x19, 0x00}}, {25.5, {0x19, 0x80}}, {-0.5, {0xFF, 0x80}}, {-10.0, {0xF6, 0x00}},
               {-40.0, {0xD8, 0x00}}, {85.0, {0x55, 0x00}}};
  Wire w;
  board::Ds1621s therm(w.clock);
  w.bus.Attach(therm);
  w.Start();
  w.Write(0x96);
  w.Write(0xAC);
  w.Write(0x02);  // continuous, active-high output
  // Repeated STARTs chain the three commands into one transfer with a single STOP.
  w.Start();
  w.Write(0x96);
  w.Write(0xA1);
  w.Write(0x28);  // TH 40
  w.Start();
  w.Write(0x96);
  w.Write(0xEE);
  w.Stop();
  // One byte was sent for TH, and the low byte stays 0.
  EXPECT_EQ(therm.Th(), 0x2800);
  for (const Case& c : cases) {
    therm.SetTemperature(c.celsius);
    w.clock.AdvanceTo(w.clock.Now() + board::Ds1621s::kConversionTime);
    EXPECT_EQ(w.ReadRegs(0x96, 0xAA, 2), c.want) << c.celsius;
  }
  // The mask picks THF (0x40), POL (0x02) and the one-shot bit (0x01). THF is set because 85 degC
  // exceeds the TH of 40; a clear one-shot bit means continuous conversion.
  EXPECT_EQ(w.ReadRegs(0x96, 0xAC, 1)[0] & 0x43, 0x42) << "THF after 85 degC, POL, continuous";
  board::Ds1621s copy(w.clock);
  std::string error;
  ASSERT_TRUE(copy.LoadState(therm.SaveState(), error)) << error;
  EXPECT_EQ(copy.Th(), 0x2800);
}

}  // namespace
