// Calendar clock kept in the battery-backed domain.
#pragma once
#include <stdint.h>

typedef struct {
  uint16_t year;
  uint16_t month;
  uint16_t date;
  uint16_t hour;
  uint16_t min;
  uint16_t sec;
  uint16_t msec;
} TTime;
// Seven 16-bit fields leave no padding.
static_assert(sizeof(TTime) == 14);

#define START_YEAR 2016
// A leading zero makes the literal octal: 06 and 01 keep their value, but 08 or 09 would not
// compile, so write those without the zero.
#define START_MONTH 06
#define START_DATA 10
#define START_HOUR 21
#define START_MIN 01
#define START_SEC 0
#define START_MSEC 0
#define PRESC_VALUE_LS 32000
#define HOUR_IN_SEC 3600
#define MIN_IN_SEC 60
#define MSEC_IN_SEC 1000
#define DAY_IN_SEC 86400

void rtc_Init(void);
TTime rtc_GetTime(void);
void rtc_TimeSet(const TTime* ptime);
uint8_t rtc_GetDayInMonth(uint8_t month);
void rtc_Work(void);
void BKP_RTC_WaitForUpdate(void);
