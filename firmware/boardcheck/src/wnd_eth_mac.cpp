// MAC address window: six bytes, each as a three-digit decimal number.
#include "wnd_eth_addr.h"
#include "wnds.h"

// Edits the six MAC bytes with the same shared handler as the four-byte address windows; only the
// table, the editors and the count differ. An edit ended on row 5 puts the low byte of neMAC6 into
// mac[5] and sends all settings.
static TEthSettings EthSettings;
static TWENumEdit neMAC1 = ETH_ADDR_NUM_EDIT;
static TWENumEdit neMAC2 = ETH_ADDR_NUM_EDIT;
static TWENumEdit neMAC3 = ETH_ADDR_NUM_EDIT;
static TWENumEdit neMAC4 = ETH_ADDR_NUM_EDIT;
static TWENumEdit neMAC5 = ETH_ADDR_NUM_EDIT;
static TWENumEdit neMAC6 = ETH_ADDR_NUM_EDIT;
static TWENumEdit* const Editors[] = {&neMAC1, &neMAC2, &neMAC3, &neMAC4, &neMAC5, &neMAC6};

static bool EventProc(uint32_t code, uint32_t data);

BEGIN_WE_TABLE(ElemTable)
  DEFINE_WE(WET_NUM_EDIT, 0, 0, 0, "MAC1: ", &neMAC1)
  DEFINE_WE(WET_NUM_EDIT, 0, 1, 0, "MAC2: ", &neMAC2)
  DEFINE_WE(WET_NUM_EDIT, 0, 2, 0, "MAC3: ", &neMAC3)
  DEFINE_WE(WET_NUM_EDIT, 0, 3, 0, "MAC4: ", &neMAC4)
  DEFINE_WE(WET_NUM_EDIT, 0, 4, 0, "MAC5: ", &neMAC5)
  DEFINE_WE(WET_NUM_EDIT, 0, 5, 0, "MAC6: ", &neMAC6)
END_WE_TABLE()

static TWnd Wnd = {WND_ID_ETH_MAC, ElemTable, EventProc, 0, 0, 0, false, NULL};
// The count of 6 bounds both the loop that fills the editors and the row check at edit end, so it
// must equal the length of Editors.
static const TEthAddrWnd AddrWnd = {&Wnd, Editors, 6, EthSettings.mac, &EthSettings};

static bool EventProc(uint32_t code, uint32_t data) { return ethaddr_Event(&AddrWnd, code, data); }

void wnd_EthMAC(void) { ethaddr_Open(&AddrWnd); }
