// Calendar clock: the RTC counts seconds since midnight of the date kept in
// backup registers REG_03..REG_05; whole days are folded into the date when
// the time is read.
#include "rtc.h"

#include "chip_lib.h"
#include "error.h"
#include "itmr.h"

#define RTC_MARKER1 0x555A
#define RTC_MARKER2 0x4545
#define RTC_FAILED (LSE_ERROR | RTC_WAIT1_ERROR | RTC_WAIT2_ERROR)

static TTime Time;

static bool ClockFailed(void) { return (error_Is() & RTC_FAILED) != 0; }

static uint32_t time_HMS2Sec(void) {
  return (uint32_t)Time.hour * HOUR_IN_SEC + (uint32_t)Time.min * MIN_IN_SEC + Time.sec;
}

void BKP_RTC_WaitForUpdate(void) {
  // Once a write has been seen to hang, later ones would hang too: waiting
  // 3 s for each would keep start-up past the watchdog period.
  if (error_Is() & RTC_WAIT2_ERROR) return;
  uint32_t start = itmr_GetTick();
  while (MDR_BKP->RTC_CS & BKP_RTC_CS_WEC) {
    if (itmr_IsTime(start, 3000)) {
      error_SetError(RTC_WAIT2_ERROR);
      return;
    }
  }
}

static void SetRTC(uint16_t year, uint16_t month, uint16_t date, uint16_t hour, uint16_t min, uint16_t sec,
                   uint16_t msec) {
  (void)msec;
  Time.year = year;
  Time.month = month;
  Time.date = date;
  Time.hour = hour;
  Time.min = min;
  Time.sec = sec;
  Time.msec = 0;
  MDR_BKP->REG_03 = year;
  MDR_BKP->REG_04 = month;
  MDR_BKP->REG_05 = date;
  BKP_RTC_WaitForUpdate();
  BKP_RTC_SetCounter(time_HMS2Sec());
  BKP_RTC_WaitForUpdate();
}

static void rtc_Adjust(void) {
  BKP_RTC_WaitForUpdate();
  uint32_t m1 = MDR_BKP->REG_01 & 0xFFFF;
  uint32_t m2 = MDR_BKP->REG_02 & 0xFFFF;
  if (m1 == RTC_MARKER1 && m2 == RTC_MARKER2) {
    Time.year = (uint16_t)MDR_BKP->REG_03;
    Time.month = (uint16_t)MDR_BKP->REG_04;
    Time.date = (uint16_t)MDR_BKP->REG_05;
    return;
  }
  BKP_RTC_Reset(DISABLE);
  MDR_BKP->REG_01 = RTC_MARKER1;
  MDR_BKP->REG_02 = RTC_MARKER2;
  BKP_RTC_WaitForUpdate();
  SetRTC(START_YEAR, START_MONTH, START_DATA, START_HOUR, START_MIN, START_SEC, START_MSEC);
}

void rtc_Init(void) {
  uint32_t start = itmr_GetTick();
  RST_CLK_PCLKcmd(RST_CLK_PCLK_BKP, ENABLE);
  RST_CLK_LSEconfig(RST_CLK_LSE_ON);
  // An oscillator already found dead in this run is not waited for again:
  // the second run comes after the watchdog has started, and on a slow
  // fallback clock 5000 ticks outlast its period.
  while (!(error_Is() & LSE_ERROR) && RST_CLK_LSEstatus() != SUCCESS) {
    if (itmr_IsTime(start, 5000)) {
      error_SetError(LSE_ERROR);
      break;
    }
  }
  BKP_RTCclkSource(BKP_RTC_LSEclk);
  BKP_RTC_WaitForUpdate();
  BKP_RTC_SetPrescaler(PRESC_VALUE_LS);
  BKP_RTC_WaitForUpdate();
  BKP_RTC_Enable(ENABLE);
  rtc_Adjust();
}

// Date after Time.date += 1, by the length of Time.month.
static void RollMonth(void) {
  switch (Time.month) {
    case 1: case 3: case 5: case 7: case 8: case 10: case 12:
      if (Time.date > 31) {
        Time.date = 1;
        Time.month++;
        if (Time.month > 12) {
          Time.month = 1;
          Time.year++;
        }
      }
      break;
    case 2:
      if (Time.year % 4 == 0) {
        if (Time.date > 29) {
          Time.date = 1;
          Time.month++;
        }
      } else if (Time.date > 28) {
        Time.date = 1;
        Time.month++;
      }
      break;
    case 4: case 6: case 9: case 11:
      if (Time.date > 30) {
        Time.date = 1;
        Time.month++;
      }
      break;
    default:
      break;
  }
}

TTime rtc_GetTime(void) {
  uint32_t counter;
  if (ClockFailed()) {
    Time.year = 2000;
    Time.month = 0;
    Time.date = 0;
    counter = 0;
  } else {
    counter = BKP_RTC_GetCounter();
    while (counter >= DAY_IN_SEC) {
      counter -= DAY_IN_SEC;
      BKP_RTC_SetCounter(counter);
      BKP_RTC_WaitForUpdate();
      Time.date++;
      RollMonth();
      MDR_BKP->REG_03 = Time.year;
      MDR_BKP->REG_04 = Time.month;
      MDR_BKP->REG_05 = Time.date;
      BKP_RTC_WaitForUpdate();
    }
  }
  Time.hour = (uint16_t)(counter / HOUR_IN_SEC);
  Time.min = (uint16_t)((counter % HOUR_IN_SEC) / MIN_IN_SEC);
  Time.sec = (uint16_t)((counter % HOUR_IN_SEC) % MIN_IN_SEC);
  Time.msec = (uint16_t)(Time.sec * MSEC_IN_SEC);
  return Time;
}

void rtc_TimeSet(const TTime* ptime) {
  if (ClockFailed()) return;
  SetRTC(ptime->year, ptime->month, ptime->date, ptime->hour, ptime->min, ptime->sec, 0);
}

uint8_t rtc_GetDayInMonth(uint8_t month) {
  switch (month) {
    case 1: case 3: case 5: case 7: case 8: case 10: case 12:
      return 31;
    case 2:
      return (Time.year % 4 == 0) ? 29 : 28;
    default:
      return 30;
  }
}

void rtc_Work(void) {}
