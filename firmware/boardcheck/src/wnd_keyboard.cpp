// Keyboard test: every key typed is echoed in the next cell of rows 1-6,
// columns 0-18; Esc or the left button leaves.
#include "button.h"
#include "console.h"
#include "disp.h"
#include "keyboard.h"
#include "wnds.h"

#define ECHO_FIRST_ROW 1

static uint16_t CurXPos, CurYPos;  // cell of the next echoed key

static bool KeyboardWndProc(uint32_t code, uint32_t data);

static TWnd KeyboardWnd = {WND_ID_KEYBOARD, NULL, KeyboardWndProc, 0, 0, 0, false, NULL};

// A full row continues in column 0 of the next. After row 6 one character
// lands in column 0 of row 7 (the status line soon overwrites it); the next
// goes on in row 1 from the column that followed.
static void EchoKey(uint8_t k) {
  if (CurYPos >= disp_YSize())
    CurYPos = ECHO_FIRST_ROW;
  else if (CurXPos >= disp_XSize() - 1) {
    CurXPos = 0;
    CurYPos++;
  }
  disp_ShowChar(CurXPos, CurYPos, k);
  CurXPos++;
}

static bool KeyboardWndProc(uint32_t code, uint32_t data) {
  if (code == WE_DRAW && data == 0) {
    disp_ShowStr(0, 0, "Нажимайте клавиши");
  } else if (code == WE_BUTTON && data == BTN_LEFT) {
    console_CloseWnd(0);
  } else if (code == WE_KEYS) {
    if (data == KEY_ESC)
      console_CloseWnd(0);
    else
      EchoKey((uint8_t)data);
  }
  return true;
}

void wnd_Keyboard(void) {
  CurXPos = 0;
  CurYPos = ECHO_FIRST_ROW;
  console_OpenWnd(&KeyboardWnd);
}
