// Encoder test: the position as a bar of "X" cells in row 3, two cells a
// step, and its length in the value line.
#include <stdio.h>

#include "button.h"
#include "console.h"
#include "disp.h"
#include "encoder.h"
#include "keyboard.h"
#include "wnds.h"

#define BAR_ROW 3
#define VALUE_ROW 2

// Kept from one opening to the next.
static uint32_t PrevData;   // position last shown
static uint32_t PrevLevel;  // bar length before the last change, cells
static uint32_t CurLevel;   // bar length now
static char EncStr[12];

static bool EncWndProc(uint32_t code, uint32_t data);

static TWnd EncWnd = {WND_ID_ENC, NULL, EncWndProc, 0, 0, 0, false, NULL};

static uint32_t Level(uint32_t pos) { return disp_XSize() * pos / encoder_GetMax(); }

static void ShowValue(void) {
  snprintf(EncStr, sizeof EncStr, "val: %d", (int)CurLevel);
  disp_ShowStr(0, VALUE_ROW, EncStr);
}

// Only the cells between the old and the new length change.
static void ShowPosition(uint32_t d) {
  if (d == PrevData) return;
  PrevLevel = Level(PrevData);
  PrevData = d;
  CurLevel = Level(d);
  ShowValue();
  for (uint32_t x = PrevLevel; x < CurLevel; x++) disp_ShowChar((uint16_t)x, BAR_ROW, 'X');
  for (uint32_t x = CurLevel; x < PrevLevel; x++) disp_ShowChar((uint16_t)x, BAR_ROW, ' ');
}

// On opening the value line and bar show the level remembered, so that the
// next change continues from a bar that is all there.
static void DrawScreen(void) {
  disp_ShowStr(0, 0, "Для тестирования");
  disp_ShowStr(0, 1, "вращайте энкодер");
  ShowValue();
  for (uint32_t x = 0; x < CurLevel; x++) disp_ShowChar((uint16_t)x, BAR_ROW, 'X');
}

static bool EncWndProc(uint32_t code, uint32_t data) {
  if (code == WE_DRAW && data == 0)
    DrawScreen();
  else if ((code == WE_BUTTON && data == BTN_LEFT) || (code == WE_KEYS && data == KEY_ESC))
    console_CloseWnd(0);
  else if (code == WE_ENCODER)
    ShowPosition(data);
  return true;
}

void wnd_Enc(void) { console_OpenWnd(&EncWnd); }
