// Watchdog test: the event routine never returns once the window is drawn,
// so the main loop stops reloading the watchdog, which resets the chip about
// 6.5 s later. Meanwhile a countdown shows, one step a second.
#include <stdio.h>

#include "console.h"
#include "disp.h"
#include "itmr.h"
#include "wnds.h"

#define COUNT_FROM 8
#define STEP_MS 1000

static uint32_t ResetTimer;

static bool WDTTestWndProc(uint32_t code, uint32_t data);

static TWnd WDTTestWnd = {WND_ID_WDT_TEST, NULL, WDTTestWndProc, 0, 0, 0, false, NULL};

static bool WDTTestWndProc(uint32_t code, uint32_t data) {
  if (code != WE_DRAW || data != 0) return true;
  ResetTimer = itmr_GetTick();
  disp_ShowStr(0, 0, "Программа будет");
  disp_ShowStr(0, 1, "перезапущена через:");
  int32_t counter = COUNT_FROM;
  for (;;) {
    if (itmr_IsTime(ResetTimer, STEP_MS)) {
      char text[16];
      snprintf(text, sizeof text, "%d сек", (int)counter);
      disp_ShowStr(0, 2, text);
      counter--;
      ResetTimer = itmr_GetTick();
    }
  }
}

void wnd_WDTTest(void) { console_OpenWnd(&WDTTestWnd); }
