// Gateway address window.
#include "wnd_eth_addr.h"
#include "wnds.h"

// Edits the four gateway bytes, one numeric editor a row. Opening reads the driver's current
// settings into EthSettings, drawing copies the gateway bytes into the editors, and each finished
// edit stores one byte and sends the whole structure back.
static TEthSettings EthSettings;
static TWENumEdit neGATEWAY1 = ETH_ADDR_NUM_EDIT;
static TWENumEdit neGATEWAY2 = ETH_ADDR_NUM_EDIT;
static TWENumEdit neGATEWAY3 = ETH_ADDR_NUM_EDIT;
static TWENumEdit neGATEWAY4 = ETH_ADDR_NUM_EDIT;
// Indexed by the window's current element, so the order must match the table rows: row 2 edits
// gateway[2] through neGATEWAY3.
static TWENumEdit* const Editors[] = {&neGATEWAY1, &neGATEWAY2, &neGATEWAY3, &neGATEWAY4};

static bool EventProc(uint32_t code, uint32_t data);

BEGIN_WE_TABLE(ElemTable)
  DEFINE_WE(WET_NUM_EDIT, 0, 0, 0, "GATEWAY1: ", &neGATEWAY1)
  DEFINE_WE(WET_NUM_EDIT, 0, 1, 0, "GATEWAY2: ", &neGATEWAY2)
  DEFINE_WE(WET_NUM_EDIT, 0, 2, 0, "GATEWAY3: ", &neGATEWAY3)
  DEFINE_WE(WET_NUM_EDIT, 0, 3, 0, "GATEWAY4: ", &neGATEWAY4)
END_WE_TABLE()

static TWnd Wnd = {WND_ID_ETH_GATEWAY, ElemTable, EventProc, 0, 0, 0, false, NULL};
static const TEthAddrWnd AddrWnd = {&Wnd, Editors, 4, EthSettings.gateway, &EthSettings};

static bool EventProc(uint32_t code, uint32_t data) { return ethaddr_Event(&AddrWnd, code, data); }

void wnd_EthGATEWAY(void) { ethaddr_Open(&AddrWnd); }
