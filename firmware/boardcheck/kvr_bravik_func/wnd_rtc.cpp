// DS1339 clock screen: the chip's date and time on every cyclic event;
// zeroing, setting, synchronising the calendar, the alarm. The setting and
// alarm windows write the chip after every edit, accepted or cancelled.
#include <stdio.h>

#include "console.h"
#include "disp.h"
#include "ds1339_RTC.h"
#include "func_main.h"

#define WND_ID_RTC_SET 24
#define WND_ID_ALARM 25

static TTime rtc_time_date;
// Working copy behind the clock-setting window. It is filled from the editors, not from the chip,
// and keeps its values between openings.
static unsigned char time_date, time_month, time_year, time_hour, time_min, time_sec;
// The same kind of copy for the alarm window, kept apart from the clock's hour and minute.
static unsigned char alarm_hour, alarm_min;

static bool RtcProc(uint32_t code, uint32_t data);
static bool RtcSetProc(uint32_t code, uint32_t data);
static bool AlarmProc(uint32_t code, uint32_t data);

BEGIN_WE_TABLE(RtcElems)
  DEFINE_WE(WET_BUTTON, 0, 0, 0, "Обнулить", NULL)
  DEFINE_WE(WET_BUTTON, 0, 1, 0, "Установить время", NULL)
  DEFINE_WE(WET_BUTTON, 0, 2, 0, "Синхро-ть часы", NULL)
  DEFINE_WE(WET_BUTTON, 0, 3, 0, "Уст. будильник", NULL)
END_WE_TABLE()

static TWENumEdit date = {0, 0, 31, 3, {0}, 0, 0};
// The third number follows the range of the field: 12 for months, 99 for a two-digit year, 23 for
// hours, 59 for minutes and seconds.
static TWENumEdit month = {0, 0, 12, 3, {0}, 0, 0};
static TWENumEdit year = {0, 0, 99, 3, {0}, 0, 0};
static TWENumEdit hour = {0, 0, 23, 3, {0}, 0, 0};
static TWENumEdit min = {0, 0, 59, 3, {0}, 0, 0};
static TWENumEdit sec = {0, 0, 59, 3, {0}, 0, 0};
static TWENumEdit alarm_hour_edit = {0, 0, 23, 3, {0}, 0, 0};
static TWENumEdit alarm_min_edit = {0, 0, 59, 3, {0}, 0, 0};

BEGIN_WE_TABLE(RtcSetElems)
  DEFINE_WE(WET_NUM_EDIT, 0, 0, 0, "День", &date)
  DEFINE_WE(WET_NUM_EDIT, 0, 1, 0, "Месяц", &month)
  DEFINE_WE(WET_NUM_EDIT, 0, 2, 0, "Год", &year)
  DEFINE_WE(WET_NUM_EDIT, 0, 3, 0, "Часы", &hour)
  DEFINE_WE(WET_NUM_EDIT, 0, 4, 0, "Минуты", &min)
  DEFINE_WE(WET_NUM_EDIT, 0, 5, 0, "Секунды", &sec)
END_WE_TABLE()

BEGIN_WE_TABLE(AlarmElems)
  DEFINE_WE(WET_NUM_EDIT, 0, 0, 0, "Часы", &alarm_hour_edit)
  DEFINE_WE(WET_NUM_EDIT, 0, 1, 0, "Минуты", &alarm_min_edit)
END_WE_TABLE()

static TWnd RtcWnd = {WND_ID_RTC, RtcElems, RtcProc, 0, 0, 0, false, NULL};
static TWnd RtcSetWnd = {WND_ID_RTC_SET, RtcSetElems, RtcSetProc, 0, 0, 0, false, NULL};
static TWnd AlarmWnd = {WND_ID_ALARM, AlarmElems, AlarmProc, 0, 0, 0, false, NULL};

// The stored value of each clock-setting editor, in the table's order.
static unsigned char* const kStored[] = {&time_date, &time_month, &time_year, &time_hour, &time_min, &time_sec};
// Runs parallel to kStored and to the rows of RtcSetElems: index 4 is the minutes in all three.
// Reordering one of them alone would store a value in the wrong field.
static TWENumEdit* const kEdits[] = {&date, &month, &year, &hour, &min, &sec};

static void wnd_rtc_set(void) { console_OpenWnd(&RtcSetWnd); }
static void wnd_alarm(void) { console_OpenWnd(&AlarmWnd); }

static bool RtcProc(uint32_t code, uint32_t data) {
  if (code == WE_CYCLE) {
    char text[40];  // room for six 16-bit fields at full width
    // One read supplies all six fields, so the line shows a single reading of the chip.
    rtc_time_date = ds1339_read_time();
    snprintf(text, sizeof text, " %02d.%02d.%02d %02d:%02d:%02d ", rtc_time_date.date, rtc_time_date.month,
             rtc_time_date.year, rtc_time_date.hour, rtc_time_date.min, rtc_time_date.sec);
    disp_ShowStr(0, 6, text);
    disp_ShowStr(0, 5, "Дата/Время (DS1339):");
  } else if (code == WE_ELEM_ACT) {
    switch (RtcWnd.cur_elem) {
      case 0: rtc_null(); break;
      case 1: wnd_rtc_set(); break;
      case 2: system_time_synchronize(); break;
      case 3: wnd_alarm(); break;
      default: break;
    }
  }
  return false;
}

// Drawing loads the editors from the stored values. The end of an edit copies back just the edited
// field, then sends all six to the chip, since rtc_set takes a complete date and time. With
// 12.05.24 10:00:00 stored, changing the minutes to 30 calls rtc_set(12, 5, 24, 10, 30, 0).
static bool RtcSetProc(uint32_t code, uint32_t data) {
  if (code == WE_DRAW && data == 0) {
    // The 6 here and in the check below is the length of kStored and kEdits; a new field has to
    // raise both.
    for (unsigned i = 0; i < 6; i++) NumEdit_SetVal(kEdits[i], *kStored[i]);
  } else if (code == WE_EDIT_END && RtcSetWnd.cur_elem < 6) {
    *kStored[RtcSetWnd.cur_elem] = static_cast<unsigned char>(kEdits[RtcSetWnd.cur_elem]->cur_val & 0xFF);
    rtc_set(time_date, time_month, time_year, time_hour, time_min, time_sec);
  }
  return false;
}

// Works like RtcSetProc with two fields: the edited one is stored, then hour and minute are sent
// together. With 06:00 stored, changing the minutes to 45 calls alarm_set(6, 45, 0).
static bool AlarmProc(uint32_t code, uint32_t data) {
  if (code == WE_DRAW && data == 0) {
    NumEdit_SetVal(&alarm_hour_edit, alarm_hour);
    NumEdit_SetVal(&alarm_min_edit, alarm_min);
  } else if (code == WE_EDIT_END) {
    if (AlarmWnd.cur_elem == 0) alarm_hour = static_cast<unsigned char>(alarm_hour_edit.cur_val & 0xFF);
    if (AlarmWnd.cur_elem == 1) alarm_min = static_cast<unsigned char>(alarm_min_edit.cur_val & 0xFF);
    alarm_set(alarm_hour, alarm_min, 0);
  }
  return false;
}

void wnd_rtc(void) { console_OpenWnd(&RtcWnd); }
