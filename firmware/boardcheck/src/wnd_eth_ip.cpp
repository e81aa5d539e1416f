// IPv4 address window: the four numbers of the dotted notation.
#include "wnd_eth_addr.h"
#include "wnds.h"

// Edits the four bytes of the IP address through the shared address-window code. This file
// supplies only the data: its own settings copy, the editors, the element table and the descriptor
// that ties them together.
static TEthSettings EthSettings;
static TWENumEdit neIP1 = ETH_ADDR_NUM_EDIT;
static TWENumEdit neIP2 = ETH_ADDR_NUM_EDIT;
static TWENumEdit neIP3 = ETH_ADDR_NUM_EDIT;
static TWENumEdit neIP4 = ETH_ADDR_NUM_EDIT;
static TWENumEdit* const Editors[] = {&neIP1, &neIP2, &neIP3, &neIP4};

static bool EventProc(uint32_t code, uint32_t data);

BEGIN_WE_TABLE(ElemTable)
  DEFINE_WE(WET_NUM_EDIT, 0, 0, 0, "IP1: ", &neIP1)
  DEFINE_WE(WET_NUM_EDIT, 0, 1, 0, "IP2: ", &neIP2)
  DEFINE_WE(WET_NUM_EDIT, 0, 2, 0, "IP3: ", &neIP3)
  DEFINE_WE(WET_NUM_EDIT, 0, 3, 0, "IP4: ", &neIP4)
END_WE_TABLE()

static TWnd Wnd = {WND_ID_ETH_IP, ElemTable, EventProc, 0, 0, 0, false, NULL};
// The field pointer aims into EthSettings, so a byte stored through it is already part of the
// structure sent to the driver.
static const TEthAddrWnd AddrWnd = {&Wnd, Editors, 4, EthSettings.ip, &EthSettings};

static bool EventProc(uint32_t code, uint32_t data) { return ethaddr_Event(&AddrWnd, code, data); }

void wnd_EthIP(void) { ethaddr_Open(&AddrWnd); }
