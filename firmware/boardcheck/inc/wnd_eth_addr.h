// What the four address windows of the Ethernet settings share: one numeric
// editor per byte of an address field of the window's settings copy.
#pragma once
#include <stdint.h>

#include "console.h"
#include "eth_drv.h"

typedef struct {
  TWnd* wnd;
  TWENumEdit* const* editors;  // editor n edits byte n of the field
  uint32_t cnt;
  uint8_t* field;  // inside *settings
  TEthSettings* settings;
} TEthAddrWnd;

#define ETH_ADDR_NUM_EDIT {0, 0, 255, 3, {0, 0, 0, 0, 0}, 0, 0}

// Reads the driver's settings into the window's copy and opens the window.
void ethaddr_Open(const TEthAddrWnd* w);
// The window's event routine: editors loaded on a full draw, the copy sent
// whole after every edit, confirmed or cancelled.
bool ethaddr_Event(const TEthAddrWnd* w, uint32_t code, uint32_t data);
