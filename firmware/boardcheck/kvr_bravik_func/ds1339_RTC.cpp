// The DS1339 transactions. Time reads and the clear select decoder output 10
// first (a chip select of the pressure-sensor footprint; the I2C chips do
// not depend on it) and leave it selected.
#include "ds1339_RTC.h"

#include "buzzer_melody.h"
#include "i2c_soft.h"
#include "itmr.h"
#include "multiplexer.h"

namespace {
// Tick of the last clear_alarm; alarm_status answers 0 without touching the bus until 1000 ticks
// have passed since.
uint32_t stime;

// If no chip answers, the released data line reads as ones and the result is 0xFF, which BCD2BIN
// turns into 165.
uint8_t ReadRaw(uint8_t reg) {
  uint8_t v = 0;
  mcu_i2c_read_len(DEVICE_ADDR_WR, reg, &v, 1);
  return v;
}

// START, write address, first register, the bytes, STOP.
void WriteBurst(uint8_t reg, const uint8_t* bytes, int count) {
  i2c_start();
  i2c_wr_U8(DEVICE_ADDR_WR);
  i2c_wr_U8(reg);
  for (int i = 0; i < count; i++) i2c_wr_U8(bytes[i]);
  i2c_stop();
}
}  // namespace

// Stores two decimal digits, so time must be 0 to 99: 59 is written as 0x59.
void rtc_write_time(unsigned char reg, unsigned char time) {
  const uint8_t v = static_cast<uint8_t>(BIN2BCD(time));
  WriteBurst(reg, &v, 1);
}

unsigned char rtc_get_time(unsigned char reg) {
  const uint8_t v = ReadRaw(reg);
  return static_cast<unsigned char>(BCD2BIN(v));
}

// The chip advances its register pointer after each byte, so one burst clears seconds through
// year. A year of 00 also makes the next func_Init load the default date and time.
void rtc_null(void) {
  PRESSURE_CS;
  const uint8_t zeros[7] = {0, 0, 0, 0, 0, 0, 0};
  WriteBurst(RTC_SEC_REG_ADDR, zeros, 7);
}

TTime ds1339_read_time(void) {
  PRESSURE_CS;
  TTime t{};
  // The masks drop bits that are not digits: the hour is taken as 24-hour, and the month loses its
  // century flag.
  t.sec = BCD2BIN(ReadRaw(RTC_SEC_REG_ADDR) & 0x7F);
  t.min = BCD2BIN(ReadRaw(RTC_MIN_REG_ADDR) & 0x7F);
  t.hour = BCD2BIN(ReadRaw(RTC_HR_REG_ADDR) & 0x3F);
  t.date = BCD2BIN(ReadRaw(RTC_DATE_REG_ADDR) & 0x3F);
  t.month = BCD2BIN(ReadRaw(RTC_MON_REG_ADDR) & 0x1F);
  t.year = BCD2BIN(ReadRaw(RTC_YR_REG_ADDR));
  t.msec = 0;
  return t;
}

void rtc_set(unsigned char date, unsigned char month, unsigned char year, unsigned char hour, unsigned char min,
             unsigned char sec) {
  // The order follows registers 0 to 6. The fourth byte is the weekday, fixed at 7, and year is
  // two digits, such as 16.
  const uint8_t burst[7] = {static_cast<uint8_t>(BIN2BCD(sec)),  static_cast<uint8_t>(BIN2BCD(min)),
                            static_cast<uint8_t>(BIN2BCD(hour)), 7,
                            static_cast<uint8_t>(BIN2BCD(date)), static_cast<uint8_t>(BIN2BCD(month)),
                            static_cast<uint8_t>(BIN2BCD(year))};
  WriteBurst(RTC_SEC_REG_ADDR, burst, 7);
  itmr_Delay(100);
  ds1339_read_time();
}

// Alarm 1 once a day: A1M1..A1M3 0, the day/date byte 0xC8 sets A1M4 and DY/DT.
void alarm_set(unsigned char hour, unsigned char min, unsigned char sec) {
  const uint8_t burst[4] = {static_cast<uint8_t>(BIN2BCD(sec)), static_cast<uint8_t>(BIN2BCD(min)),
                            static_cast<uint8_t>(BIN2BCD(hour)), 0xC8};
  WriteBurst(RTC_ALM1_SEC_REG_ADDR, burst, 4);
}

unsigned char alarm_status(void) {
  if (!itmr_IsTime(stime, 1000)) return 0;
  const uint8_t status = ReadRaw(RTC_STAT_REG_ADDR);
  // Bit 4 is tested too, so 0xFF from a silent bus does not count as an alarm.
  return (status & 0x11) == RTC_STAT_BIT_A1F ? 1 : 0;
}

// The chip keeps its flags until zeros are written; this clears all of them, not just alarm 1, and
// restarts the hold-off.
void clear_alarm(void) {
  const uint8_t zero = 0;
  WriteBurst(RTC_STAT_REG_ADDR, &zero, 1);
  stime = itmr_GetTick();
}

void system_time_synchronize(void) {
  TTime t = ds1339_read_time();
  // The chip gives two digits while the calendar clock gets the full year: 16 becomes 2016.
  t.year = static_cast<uint16_t>(t.year + 2000);
  rtc_TimeSet(&t);
}

void alarm_Work(void) {
  if (alarm_status() == 1) {
    sing(1);
    // Without this the flag would stay set and the melody would start again on later polls.
    clear_alarm();
  }
}
