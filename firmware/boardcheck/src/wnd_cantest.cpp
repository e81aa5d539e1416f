// CAN line test: the transmit line toggles every 5 s while this window is on top.
#include "can.h"
#include "wnd_linetest.h"
#include "wnds.h"

static bool CANWndProc(uint32_t code, uint32_t data);

static TLineTestWnd CANTest = {{WND_ID_CAN_TEST, NULL, CANWndProc, 0, 0, 0, false, NULL}, can_TestWork, 0};

static bool CANWndProc(uint32_t code, uint32_t data) { return linetest_EventProc(&CANTest, code, data); }

void wnd_CANTest(void) { linetest_Open(&CANTest); }
