// Start-up of the Ethernet block for boardcheck: the 25 MHz oscillator, the
// controller's clocks, the PHY, the MAC filter from the identity store, and
// the settings the settings windows change.
#include <string.h>

#include "chip_lib.h"
#include "error.h"
#include "eth_drv.h"
#include "eth_prop.h"
#include "itmr.h"

#define ETH MDR_ETHERNET1

static TEthSettings EthSetting;
// Scratch copies of the identity on its way between eth_prop and EthSetting.
static TEthAddr EthernetMAC;
static TIP4Addr EthernetIP, SubNetMask, Gateway;

void ethernet_LowLevelInit(void) {
  const uint32_t stime = itmr_GetTick();
  MDR_RST_CLK->HS_CONTROL |= RST_CLK_HS_CONTROL_HSE_ON2;
  // Once the oscillator has been found dead it is not waited for again: the
  // settings windows come here while the watchdog runs.
  if (!(error_Is() & HSE2_ERROR)) {
    while (!(MDR_RST_CLK->CLOCK_STATUS & RST_CLK_CLOCK_STATUS_HSE_RDY2)) {
      if (itmr_IsTime(stime, ETH_HSE2_READY_MS)) {
        error_SetError(HSE2_ERROR);
        break;
      }
    }
  }
  MDR_RST_CLK->ETH_CLOCK |= RST_CLK_ETH_CLOCK_ETH_CLK_EN | RST_CLK_ETH_CLOCK_PHY_CLK_EN |
                            (3u << RST_CLK_ETH_CLOCK_PHY_CLK_SEL_Pos);
  MDR_PORTF->ANALOG &= 0xFFFC;
  ethprop_GetMAC(&EthernetMAC);
  ethprop_GetIP(&EthernetIP);
  ethprop_GetMask(&SubNetMask);
  ethprop_GetGate(&Gateway);
  memcpy(EthSetting.mac, EthernetMAC.addr, 6);
  memcpy(EthSetting.ip, EthernetIP.d8, 4);
  memcpy(EthSetting.mask, SubNetMask.d8, 4);
  memcpy(EthSetting.gateway, Gateway.d8, 4);
}

void ethernet_MACConfig(void) {
  ethernet_LowLevelInit();
  ethernet_PHYInit(ETH_PHY_ADDR, EthSetting.speed);
  ETH->ETH_MAC_T = (uint16_t)(EthSetting.mac[0] * 256 + EthSetting.mac[1]);
  ETH->ETH_MAC_M = (uint16_t)(EthSetting.mac[2] * 256 + EthSetting.mac[3]);
  ETH->ETH_MAC_H = (uint16_t)(EthSetting.mac[4] * 256 + EthSetting.mac[5]);
  ethernet_MACReset();
  ETH->ETH_IMR |= ETH_IMR_RF_OK;
}

void ethernet_GetSettings(TEthSettings* settings) { memcpy(settings, &EthSetting, sizeof(TEthSettings)); }

void ethernet_SetSettings(TEthSettings* settings) {
  memcpy(&EthSetting, settings, sizeof(TEthSettings));
  memcpy(EthernetMAC.addr, EthSetting.mac, 6);
  memcpy(EthernetIP.d8, EthSetting.ip, 4);
  memcpy(SubNetMask.d8, EthSetting.mask, 4);
  memcpy(Gateway.d8, EthSetting.gateway, 4);
  ethprop_SetMAC(&EthernetMAC);
  ethprop_SetIP(&EthernetIP);
  ethprop_SetMask(&SubNetMask);
  ethprop_SetGate(&Gateway);
  ethernet_MACConfig();
}
