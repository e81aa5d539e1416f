// Version window: the firmware version and the extension board it supports.
#include <stdio.h>

#include "button.h"
#include "console.h"
#include "disp.h"
#include "keyboard.h"
#include "wnds.h"

#define VERSION_HI 3
#define VERSION_LO 0

static char Version[8];

static bool VersionWndProc(uint32_t code, uint32_t data);

static TWnd VersionWnd = {WND_ID_VERSION, NULL, VersionWndProc, 0, 0, 0, false, NULL};

// Returns false throughout: with no elements the console's defaults do
// nothing here, nor on the main menu after this window has closed.
static bool VersionWndProc(uint32_t code, uint32_t data) {
  if (code == WE_DRAW && data == 0) {
    snprintf(Version, sizeof Version, "ver %d.%d", VERSION_HI, VERSION_LO);
    disp_ShowStr(0, 0, Version);
    disp_ShowStr(0, 2, "С поддержкой платы");
    disp_ShowStr(0, 3, "KVR-BRAVIK-FUNC");
  }
  if ((code == WE_BUTTON && data == BTN_LEFT) || (code == WE_KEYS && data == KEY_ESC)) console_CloseWnd(0);
  return false;
}

void wnd_Version(void) { console_OpenWnd(&VersionWnd); }
