// Common part of the RS485 and CAN line-test windows: the same texts, the
// line's test routine run on every cyclic event while the window is on top,
// and the two levels shown at most every 100 ms.
#pragma once
#include <stdint.h>

#include "console.h"

// Toggles the transmit line when due and reports the transmit and receive levels.
typedef void (*TLineTestWork)(char* write_res, char* read_res);

typedef struct {
  TWnd wnd;
  TLineTestWork work;
  uint32_t ShowTimer;  // tick of the last refresh of the levels
} TLineTestWnd;

void linetest_Open(TLineTestWnd* t);
// The window's event routine calls this with its record; true for every event.
bool linetest_EventProc(TLineTestWnd* t, uint32_t code, uint32_t data);
