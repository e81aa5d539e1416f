// PS/2 menu: leads to the keyboard test and the mouse test.
#include "console.h"
#include "keyboard.h"
#include "wnds.h"

enum { PS2_KEYBOARD, PS2_MOUSE };

static bool PS2WndProc(uint32_t code, uint32_t data);

BEGIN_WE_TABLE(PS2Elems)
  DEFINE_WE(WET_BUTTON, 0, 0, 0, "Клавиатура", NULL)
  DEFINE_WE(WET_BUTTON, 0, 1, 0, "Мышь", NULL)
END_WE_TABLE()

static TWnd PS2Wnd = {WND_ID_PS2, PS2Elems, PS2WndProc, 0, 0, 0, false, NULL};

static bool PS2WndProc(uint32_t code, uint32_t data) {
  if (code == WE_ELEM_ACT) {
    if (PS2Wnd.cur_elem == PS2_KEYBOARD)
      wnd_Keyboard();
    else if (PS2Wnd.cur_elem == PS2_MOUSE)
      wnd_Mouse();
  }
  return false;
}

// The key buffer is emptied and the clock capture armed again.
void wnd_PS2(void) {
  keyboard_Init();
  console_OpenWnd(&PS2Wnd);
}
