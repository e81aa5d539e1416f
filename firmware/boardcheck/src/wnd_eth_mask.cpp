// Subnet mask window.
#include "wnd_eth_addr.h"
#include "wnds.h"

// Edits the four subnet mask bytes, with the events passed on to the shared address-window
// handler.
static TEthSettings EthSettings;
static TWENumEdit neMASK1 = ETH_ADDR_NUM_EDIT;
static TWENumEdit neMASK2 = ETH_ADDR_NUM_EDIT;
static TWENumEdit neMASK3 = ETH_ADDR_NUM_EDIT;
static TWENumEdit neMASK4 = ETH_ADDR_NUM_EDIT;
static TWENumEdit* const Editors[] = {&neMASK1, &neMASK2, &neMASK3, &neMASK4};

static bool EventProc(uint32_t code, uint32_t data);

BEGIN_WE_TABLE(ElemTable)
  DEFINE_WE(WET_NUM_EDIT, 0, 0, 0, "MASK1: ", &neMASK1)
  DEFINE_WE(WET_NUM_EDIT, 0, 1, 0, "MASK2: ", &neMASK2)
  DEFINE_WE(WET_NUM_EDIT, 0, 2, 0, "MASK3: ", &neMASK3)
  DEFINE_WE(WET_NUM_EDIT, 0, 3, 0, "MASK4: ", &neMASK4)
END_WE_TABLE()

static TWnd Wnd = {WND_ID_ETH_MASK, ElemTable, EventProc, 0, 0, 0, false, NULL};
static const TEthAddrWnd AddrWnd = {&Wnd, Editors, 4, EthSettings.mask, &EthSettings};

static bool EventProc(uint32_t code, uint32_t data) { return ethaddr_Event(&AddrWnd, code, data); }

// The settings are read afresh at each opening; since an edit sends the whole structure, an old
// copy would undo changes made in the other address windows.
void wnd_EthMASK(void) { ethaddr_Open(&AddrWnd); }
