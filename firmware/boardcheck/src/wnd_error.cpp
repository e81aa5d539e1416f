// Failure list: the names of the start-up failures registered, one a row,
// as the registry held them when the window was drawn.
#include "button.h"
#include "console.h"
#include "disp.h"
#include "error.h"
#include "keyboard.h"
#include "wnds.h"

typedef struct {
  uint32_t bit;
  const char* name;
} TErrorName;

static const TErrorName ErrorNames[] = {
    {HSE_ERROR, "HSE_ERROR"},   {PLL_ERROR, "PLL_ERROR"},        {LSE_ERROR, "LSE_ERROR"},
    {HSE2_ERROR, "HSE2_ERROR"}, {RTC_WAIT1_ERROR, "RTC_WAIT1_ERROR"}, {RTC_WAIT2_ERROR, "RTC_WAIT2_ERROR"},
};

static bool ErrorWndProc(uint32_t code, uint32_t data);

static TWnd ErrorWnd = {WND_ID_ERROR, NULL, ErrorWndProc, 0, 0, 0, false, NULL};

static void DrawList(void) {
  const uint32_t err = error_Is();
  if (err == 0) {
    disp_ShowStr(0, 0, "Нет отказов");
    return;
  }
  uint16_t row = 0;
  for (const TErrorName& e : ErrorNames)
    if (err & e.bit) disp_ShowStr(0, row++, e.name);
}

static bool ErrorWndProc(uint32_t code, uint32_t data) {
  if (code == WE_DRAW && data == 0) DrawList();
  if ((code == WE_BUTTON && data == BTN_LEFT) || (code == WE_KEYS && data == KEY_ESC)) console_CloseWnd(0);
  return true;
}

void wnd_Error(void) { console_OpenWnd(&ErrorWnd); }
