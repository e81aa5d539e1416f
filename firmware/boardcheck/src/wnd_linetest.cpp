// RS485 and CAN line-test windows: fixed texts, Tx and Rx levels in column 4.
#include "wnd_linetest.h"

#include "button.h"
#include "disp.h"
#include "itmr.h"
#include "keyboard.h"

#define SHOW_PERIOD 100
#define LEVEL_COL 4
#define TX_ROW 2
#define RX_ROW 4

static const char* LevelText(char level) { return level ? " 1" : " 0"; }

bool linetest_EventProc(TLineTestWnd* t, uint32_t code, uint32_t data) {
  if (code == WE_DRAW && data == 0) {
    disp_ShowStr(0, 0, "Переключение вывода");
    disp_ShowStr(0, 1, "передатчика инт.5сек");
    disp_ShowStr(0, TX_ROW, "Tx: ");
    disp_ShowStr(0, 3, "Сост.ввода приемника");
    disp_ShowStr(0, RX_ROW, "Rx: ");
  } else if (code == WE_CYCLE) {
    char tx = 0, rx = 0;
    t->work(&tx, &rx);
    // The LCD is slow to write: the levels are shown at a readable rate.
    if (itmr_IsTime(t->ShowTimer, SHOW_PERIOD)) {
      disp_ShowStr(LEVEL_COL, TX_ROW, LevelText(tx));
      disp_ShowStr(LEVEL_COL, RX_ROW, LevelText(rx));
      t->ShowTimer = itmr_GetTick();
    }
  } else if ((code == WE_BUTTON && data == BTN_LEFT) || (code == WE_KEYS && data == KEY_ESC)) {
    console_CloseWnd(0);
  }
  return true;
}

void linetest_Open(TLineTestWnd* t) {
  t->ShowTimer = itmr_GetTick();
  console_OpenWnd(&t->wnd);
}
