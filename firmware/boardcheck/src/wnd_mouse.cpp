// Mouse test: the PS/2 socket is handed to the mouse while the window is
// open; the pointer is an "X", or the letter of the first button held.
#include "button.h"
#include "console.h"
#include "disp.h"
#include "itmr.h"
#include "keyboard.h"
#include "mouse.h"
#include "wnds.h"

#define SWITCH_MS 100
#define ERROR_SHOW_MS 1000

uint8_t mouse_init_status;

static TMousePos MousePos;  // position and buttons last drawn
static bool PointerShown;   // drawn at least once since reset

static bool MouseWndProc(uint32_t code, uint32_t data);

static TWnd MouseWnd = {WND_ID_MOUSE, NULL, MouseWndProc, 0, 0, 0, false, NULL};

// Pointer rows count from the bottom: cell row y is screen row 8 - y, which
// the display shows modulo 8 (row 0 for y = 0).
static uint16_t PointerRow(uint32_t y) { return (uint16_t)(disp_YSize() - y + 1); }

static void MovePointer(void) {
  const TMousePos p = mouse_GetPos();
  if (p.x != MousePos.x || p.y != MousePos.y || p.L != MousePos.L || p.R != MousePos.R || p.M != MousePos.M) {
    // Before the first pointer ever drawn the kept cell (0, 0) is the
    // title's first letter, not a pointer.
    if (PointerShown) disp_ShowChar((uint16_t)MousePos.x, PointerRow(MousePos.y), ' ');
    MousePos = p;
    disp_ShowChar((uint16_t)p.x, PointerRow(p.y), 'X');
  }
  const uint8_t mark = p.L ? 'L' : p.R ? 'R' : p.M ? 'M' : 'X';
  disp_ShowChar((uint16_t)p.x, PointerRow(p.y), mark);
  PointerShown = true;
}

static void LeaveMouse(void) {
  wnd_choose = WND_CHOOSE_KEYBOARD;
  console_CloseWnd(0);
}

static bool MouseWndProc(uint32_t code, uint32_t data) {
  if (code == WE_DRAW && data == 0) {
    disp_ShowStr(0, 0, "Двигайте мышь");
  } else if ((code == WE_BUTTON && data == BTN_LEFT) || (code == WE_KEYS && data == KEY_ESC)) {
    LeaveMouse();
  } else if (code == WE_MOUSE) {
    MovePointer();
  }
  return true;
}

void wnd_Mouse(void) {
  wnd_choose = WND_CHOOSE_MOUSE;  // the PS/2 clock interrupt now feeds the mouse driver
  itmr_Delay(SWITCH_MS);
  mouse_init_status = mouse_Initialize();
  console_OpenWnd(&MouseWnd);
  if (mouse_init_status) return;
  disp_ShowStr(0, 0, "Ошибка!                ");
  disp_ShowStr(0, 1, "Мышь не определена!");
  disp_ShowStr(0, 2, "Проверьте");
  disp_ShowStr(0, 3, "     подключение");
  itmr_Delay(ERROR_SHOW_MS);
  LeaveMouse();
}
