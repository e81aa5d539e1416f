// Controller start-up of the demonstration program: PHY at 10 Mbit/s, the
// fixed MAC in the filter, the rings, then three ARP announcements 3 s
// later. There is no failure registry: frames are always processed.
#include "chip_lib.h"
#include "clk.h"
#include "error.h"
#include "eth.h"
#include "eth_demo.h"
#include "eth_drv.h"
#include "eth_prop.h"
#include "itmr.h"

#define ETH MDR_ETHERNET1
#define ANNOUNCE_DELAY_MS 3000
#define ANNOUNCE_CNT 3

uint32_t error_Is(void) { return 0; }

void ethernet_MACConfig(void) {
  if (!ethernet_PHYInit(ETH_PHY_ADDR, 1)) eth_Halt();
  TEthAddr mac;
  ethprop_GetMAC(&mac);
  ETH->ETH_MAC_T = (uint16_t)(mac.addr[0] * 256 + mac.addr[1]);
  ETH->ETH_MAC_M = (uint16_t)(mac.addr[2] * 256 + mac.addr[3]);
  ETH->ETH_MAC_H = (uint16_t)(mac.addr[4] * 256 + mac.addr[5]);
  ethernet_MACReset();
  ETH->ETH_IMR |= ETH_IMR_RF_OK;
  itmr_Delay(ANNOUNCE_DELAY_MS);
  TIP4Addr ip;
  ethprop_GetIP(&ip);
  for (int i = 0; i < ANNOUNCE_CNT; i++) arp_Request(&ip);
}

uint16_t ethernet_PHYState(void) {
  const uint16_t st = ETH->PHY_Status;
  if (st & ETH_PHY_STATUS_LED1)
    MDR_PORTE->CLRTX = 1u << 6;
  else
    MDR_PORTE->SETTX = 1u << 6;
  if (st & ETH_PHY_STATUS_LED3)
    MDR_PORTE->CLRTX = 1u << 7;
  else
    MDR_PORTE->SETTX = 1u << 7;
  return st;
}
