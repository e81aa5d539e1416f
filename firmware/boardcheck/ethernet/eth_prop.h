// The board's network identity: MAC, IPv4 address, subnet mask, gateway.
// Plain copies in and out; nothing is kept across a reset.
#pragma once
#include "prot_hdr.h"

void ethprop_GetMAC(TEthAddr* pmac);
void ethprop_SetMAC(const TEthAddr* pmac);
void ethprop_GetIP(TIP4Addr* pip);
void ethprop_SetIP(const TIP4Addr* pip);
void ethprop_GetMask(TIP4Addr* pmask);
void ethprop_SetMask(const TIP4Addr* pmask);
void ethprop_GetGate(TIP4Addr* pgate);
void ethprop_SetGate(const TIP4Addr* pgate);
