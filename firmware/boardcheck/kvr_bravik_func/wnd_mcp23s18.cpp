// Port-expander screen: both ports written on every cyclic event, the
// pattern 0xAA55 / 0x55AA swapped every 5 s, the pin levels shown under the
// pin numbers from 100 ms after each swap.
#include "console.h"
#include "disp.h"
#include "func_main.h"
#include "itmr.h"
#include "mcp23s18.h"

static unsigned short port_state = 0xAA55;
static unsigned int ShowTimer;

static bool EventProc(uint32_t code, uint32_t data);
static TWnd Wnd = {WND_ID_MCP23S18, NULL, EventProc, 0, 0, 0, false, NULL};

static bool EventProc(uint32_t code, uint32_t data) {
  func_CloseOnBack(code, data);
  switch (code) {
    case WE_DRAW:
      if (data == 0) {
        disp_ShowStr(0, 0, "Состояние выходов");
        disp_ShowStr(0, 1, "Интервал 5сек");
        disp_ShowStr(0, 2, "PA: 0 1 2 3 4 5 6 7");
        disp_ShowStr(0, 4, "PB: 0 1 2 3 4 5 6 7");
      }
      break;
    case WE_CYCLE:
      if (itmr_IsTime(ShowTimer, 5000)) {
        port_state = port_state == 0xAA55 ? 0x55AA : 0xAA55;
        ShowTimer = itmr_GetTick();
      }
      mcp23s18_WritePORTS(port_state);
      if (itmr_IsTime(ShowTimer, 100)) {
        const bool first = port_state == 0xAA55;
        disp_ShowStr(4, 3, first ? "1 0 1 0 1 0 1 0" : "0 1 0 1 0 1 0 1");
        disp_ShowStr(4, 5, first ? "0 1 0 1 0 1 0 1" : "1 0 1 0 1 0 1 0");
      }
      break;
    default:
      break;
  }
  return true;
}

void wnd_mcp23s18(void) {
  ShowTimer = itmr_GetTick();
  console_OpenWnd(&Wnd);
}
