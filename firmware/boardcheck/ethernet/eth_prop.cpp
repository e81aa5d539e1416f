// Network identity store with the board's defaults.
#include "eth_prop.h"

#include <string.h>

// In transmission order, 34 goes out first. ethernet_MACConfig packs each pair high byte first, so
// this default loads the filter with 0x3412, 0x7856 and 0xBC9A.
static TEthAddr EthernetMAC = {{0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A}};
static TIP4Addr EthernetIP = {{169, 254, 254, 172}};
static TIP4Addr SubNetMask = {{255, 255, 0, 0}};
static TIP4Addr Gateway = {{169, 254, 254, 1}};

void ethprop_GetMAC(TEthAddr* pmac) { memcpy(pmac, &EthernetMAC, sizeof(TEthAddr)); }
// Changes only this copy; the controller's filter follows when ethernet_MACConfig next runs and
// reads the store back.
void ethprop_SetMAC(const TEthAddr* pmac) { memcpy(&EthernetMAC, pmac, sizeof(TEthAddr)); }
void ethprop_GetIP(TIP4Addr* pip) { memcpy(pip, &EthernetIP, sizeof(TIP4Addr)); }
void ethprop_SetIP(const TIP4Addr* pip) { memcpy(&EthernetIP, pip, sizeof(TIP4Addr)); }
void ethprop_GetMask(TIP4Addr* pmask) { memcpy(pmask, &SubNetMask, sizeof(TIP4Addr)); }
void ethprop_SetMask(const TIP4Addr* pmask) { memcpy(&SubNetMask, pmask, sizeof(TIP4Addr)); }
void ethprop_GetGate(TIP4Addr* pgate) { memcpy(pgate, &Gateway, sizeof(TIP4Addr)); }
void ethprop_SetGate(const TIP4Addr* pgate) { memcpy(&Gateway, pgate, sizeof(TIP4Addr)); }
