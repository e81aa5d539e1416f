// DS1339 real-time clock with alarm on the software I2C bus: set and read
// the clock, alarm 1 polled by the main loop (melody 1 when it fires), and
// the DS1339 time copied into the calendar clock.
#pragma once
#include <stdint.h>

#include "rtc.h"

#define DEVICE_ADDR_WR 0xD0
#define DEVICE_ADDR_RD 0xD1

#define RTC_SEC_REG_ADDR 0x00
#define RTC_MIN_REG_ADDR 0x01
#define RTC_HR_REG_ADDR 0x02
#define RTC_DAY_REG_ADDR 0x03
#define RTC_DATE_REG_ADDR 0x04
#define RTC_MON_REG_ADDR 0x05
#define RTC_YR_REG_ADDR 0x06
#define RTC_ALM1_SEC_REG_ADDR 0x07
#define RTC_CTL_REG_ADDR 0x0E
#define RTC_STAT_REG_ADDR 0x0F
#define RTC_TC_REG_ADDR 0x10

#define RTC_CTL_BIT_A1IE 0x1
#define RTC_CTL_BIT_A2IE 0x2
#define RTC_CTL_BIT_INTCN 0x4
#define RTC_CTL_BIT_RS1 0x8
#define RTC_CTL_BIT_RS2 0x10
#define RTC_CTL_BIT_DOSC 0x80

#define RTC_STAT_BIT_A1F 0x01
#define RTC_STAT_BIT_A2F 0x02
#define RTC_STAT_BIT_OSF 0x80

#define BIN2BCD(val) ((((val) / 10) << 4) + (val) % 10)
#define BCD2BIN(val) ((((val) >> 4) * 10) + ((val) & 0x0F))

void rtc_write_time(unsigned char reg, unsigned char time);
unsigned char rtc_get_time(unsigned char reg);
void rtc_null(void);
TTime ds1339_read_time(void);
void rtc_set(unsigned char date, unsigned char month, unsigned char year, unsigned char hour, unsigned char min,
             unsigned char sec);
void alarm_set(unsigned char hour, unsigned char min, unsigned char sec);
unsigned char alarm_status(void);
void clear_alarm(void);
void system_time_synchronize(void);
void alarm_Work(void);
