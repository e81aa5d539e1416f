// RS485 line test: the transmit line toggles every 5 s while this window is on top.
#include "rs485.h"
#include "wnd_linetest.h"
#include "wnds.h"

static bool RS485WndProc(uint32_t code, uint32_t data);

static TLineTestWnd RS485Test = {{WND_ID_RS485_TEST, NULL, RS485WndProc, 0, 0, 0, false, NULL}, rs485_TestWork, 0};

static bool RS485WndProc(uint32_t code, uint32_t data) { return linetest_EventProc(&RS485Test, code, data); }

void wnd_RS485Test(void) { linetest_Open(&RS485Test); }
