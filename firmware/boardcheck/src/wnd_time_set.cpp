// Time setting: the calendar as six two-digit fields, overwritten digit by
// digit from the keyboard, the current field blinking. While the window is
// open each field of the copy holds its value as two BCD digits.
#include "button.h"
#include "console.h"
#include "disp.h"
#include "itmr.h"
#include "keyboard.h"
#include "rtc.h"
#include "wnds.h"

#define BLINK_MS 500
#define POS_TENS 1
#define POS_UNITS 0

enum { WE_DAY, WE_MON, WE_YEAR, WE_HOUR, WE_MIN, WE_SEC, WE_CNT };

static bool TimeSetWndProc(uint32_t code, uint32_t data);

static TWnd TimeSetWnd = {WND_ID_TIME_SET, NULL, TimeSetWndProc, 0, 0, 0, false, NULL};

static TTime Time;
// Column and row of each field's first digit.
static const uint32_t ElemCoord[WE_CNT][2] = {{9, 1}, {12, 1}, {15, 1}, {9, 2}, {12, 2}, {15, 2}};
static uint32_t CurElem;
static uint32_t CurPos;  // digit the next typed one replaces
static uint32_t stime;   // last blink step
static uint8_t blink;    // 0 or 0xFF

uint8_t Bin2BCD(uint8_t b) { return (uint8_t)((b / 10) * 16 + b % 10); }
uint8_t BCD2Bin(uint8_t b) { return (uint8_t)((b >> 4) * 10 + (b & 0x0F)); }

// The field of the copy that holds field ei, or null.
static uint16_t* ElemValPtr(uint32_t ei) {
  switch (ei) {
    case WE_DAY: return &Time.date;
    case WE_MON: return &Time.month;
    case WE_YEAR: return &Time.year;
    case WE_HOUR: return &Time.hour;
    case WE_MIN: return &Time.min;
    case WE_SEC: return &Time.sec;
    default: return NULL;
  }
}

static uint8_t ElemVal(uint32_t ei) { return (uint8_t)(*ElemValPtr(ei) & 0xFF); }
static void SetElemVal(uint32_t ei, uint8_t v) { *ElemValPtr(ei) = v; }

// Both digits of a field; with en_blink they take the current blink phase.
// Every drawing advances the phase.
static void DrawElem(uint32_t ei, uint8_t en_blink) {
  const uint8_t v = ElemVal(ei);
  const uint16_t x = (uint16_t)ElemCoord[ei][0];
  const uint16_t y = (uint16_t)ElemCoord[ei][1];
  const uint8_t inverse = (en_blink && blink) ? 1 : 0;
  disp_ShowCharEx((uint16_t)(x + 1), y, (uint8_t)('0' + (v & 0x0F)), inverse);
  disp_ShowCharEx(x, y, (uint8_t)('0' + (v >> 4)), inverse);
  blink = (uint8_t)~blink;
}

static void GoNextPos(void) {
  if (CurPos == POS_TENS) {
    CurPos = POS_UNITS;
    DrawElem(CurElem, 1);
    return;
  }
  const uint32_t prev = CurElem;
  CurPos = POS_TENS;
  CurElem = (CurElem == WE_SEC) ? (uint32_t)WE_DAY : CurElem + 1;
  DrawElem(prev, 0);
  DrawElem(CurElem, 1);
}

static void GoPrevPos(void) {
  if (CurPos == POS_UNITS) {
    CurPos = POS_TENS;
    DrawElem(CurElem, 1);
    return;
  }
  const uint32_t prev = CurElem;
  CurPos = POS_UNITS;
  CurElem = (CurElem == WE_DAY) ? (uint32_t)WE_SEC : CurElem - 1;
  DrawElem(prev, 0);
  DrawElem(CurElem, 1);
}

// BCD bytes compare like the decimal values they hold. February is judged
// by the running calendar's year.
static void ProcessDigit(uint8_t d) {
  uint8_t v = ElemVal(CurElem);
  v = (CurPos == POS_TENS) ? (uint8_t)((v & 0x0F) | (d << 4)) : (uint8_t)((v & 0xF0) | d);
  switch (CurElem) {
    case WE_DAY:
      if (v == 0x00) v = 0x01;
      if (v > 0x31) v = 0x31;
      if (BCD2Bin(v) > rtc_GetDayInMonth(BCD2Bin(ElemVal(WE_MON)))) {
        SetElemVal(WE_MON, 0x01);
        DrawElem(WE_MON, 0);
      }
      break;
    case WE_MON: {
      if (v == 0x00) v = 0x01;
      if (v > 0x12) v = 0x12;
      const uint8_t max_day = Bin2BCD(rtc_GetDayInMonth(BCD2Bin(v)));
      if (ElemVal(WE_DAY) > max_day) {
        SetElemVal(WE_DAY, max_day);
        DrawElem(WE_DAY, 0);
      }
      break;
    }
    case WE_YEAR:
      if (v > 0x99) v = 0x99;
      break;
    case WE_HOUR:
      if (v > 0x23) v = 0x23;
      break;
    default:  // minute, second
      if (v > 0x59) v = 0x59;
      break;
  }
  SetElemVal(CurElem, v);
  DrawElem(CurElem, 0);
  GoNextPos();
}

// Ignored by the calendar while it has failed.
static void SetTime(void) {
  Time.msec = 0;
  for (uint32_t ei = WE_DAY; ei < WE_CNT; ei++) SetElemVal(ei, BCD2Bin(ElemVal(ei)));
  Time.year = (uint16_t)(Time.year + 2000);
  rtc_TimeSet(&Time);
}

static void DrawScreen(void) {
  disp_ShowStr(0, 0, "Введите время");
  disp_ShowStr(2, 1, "Дата :");
  disp_ShowStr(2, 2, "Время:");
  disp_ShowChar(11, 1, '.');
  disp_ShowChar(14, 1, '.');
  disp_ShowChar(11, 2, ':');
  disp_ShowChar(14, 2, ':');
  for (uint32_t ei = WE_DAY; ei < WE_CNT; ei++) DrawElem(ei, 0);
}

// Buttons move the cursor, save or leave; digits come from the keyboard.
static bool TimeSetWndProc(uint32_t code, uint32_t data) {
  switch (code) {
    case WE_DRAW: DrawScreen(); break;
    case WE_BUTTON:
      if (data == BTN_LEFT) {
        GoPrevPos();
      } else if (data == BTN_RIGHT) {
        GoNextPos();
      } else if (data == BTN_UP || data == BTN_DOWN) {
        console_CloseWnd(0);
      } else if (data == BTN_SELECT) {
        SetTime();
        console_CloseWnd(0);
      }
      break;
    case WE_KEYS:
      if (data >= '0' && data <= '9') {
        ProcessDigit((uint8_t)(data - '0'));
      } else if (data == KEY_LEFT) {
        GoPrevPos();
      } else if (data == KEY_RIGTH) {
        GoNextPos();
      } else if (data == KEY_ENTER) {
        SetTime();
        console_CloseWnd(0);
      } else if (data == KEY_ESC) {
        console_CloseWnd(0);
      }
      break;
    case WE_CYCLE:
      if (itmr_IsTime(stime, BLINK_MS)) {
        DrawElem(CurElem, 1);
        stime = itmr_GetTick();
      }
      break;
    default: break;
  }
  return true;
}

void wnd_TimeSet(void) {
  stime = itmr_GetTick();
  Time = rtc_GetTime();
  Time.year = (uint16_t)(Time.year - 2000);
  for (uint32_t ei = WE_DAY; ei < WE_CNT; ei++) SetElemVal(ei, Bin2BCD(ElemVal(ei)));
  CurElem = WE_DAY;
  CurPos = POS_TENS;
  console_OpenWnd(&TimeSetWnd);
}
