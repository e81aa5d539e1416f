// Ethernet controller: PHY start, MAC reset and the two rings of the packet
// buffer, moved as aligned 32-bit words. The receive ring lies below
// ETH_Dilimiter (written by the controller), the transmit ring above it.
#include "eth_drv.h"

#include "chip_lib.h"
#include "itmr.h"

#define ETH MDR_ETHERNET1
#define RX_WORDS (ETH_RX_RING_END / 4)

bool ethernet_PHYInit(unsigned char addr, unsigned char mode) {
  // The address and a given mode replace the fields (10 Mbit/s after 100
  // must not stay 100); mode 0, no speed chosen yet, keeps the mode field.
  uint32_t ctrl = ETH->PHY_Control & ETH_PHY_CONTROL_MODE_Msk;
  if (mode != 0) ctrl = ((uint32_t)mode << ETH_PHY_CONTROL_MODE_Pos) & ETH_PHY_CONTROL_MODE_Msk;
  ctrl |= (((uint32_t)addr << ETH_PHY_CONTROL_PHYADD_Pos) & ETH_PHY_CONTROL_PHYADD_Msk) | ETH_PHY_CONTROL_nRST;
  ETH->PHY_Control = (uint16_t)ctrl;
  // Bounded: without the Ethernet oscillator the PHY never gets ready, and
  // the settings windows call this while the watchdog runs.
  const uint32_t stime = itmr_GetTick();
  while (!(ETH->PHY_Status & ETH_PHY_STATUS_READY))
    if (itmr_IsTime(stime, ETH_PHY_READY_MS)) return false;
  return true;
}

void ethernet_MACReset(void) {
  ETH_G_CFG(ETH) |= (uint32_t)(ETH_G_CFGh_XRST | ETH_G_CFGh_RRST) << 16;
  for (uint32_t i = 0; i < MDR_ETH_BUF_SIZE / 4; i++) MDR_ETH_BUF[i] = 0;
  ETH->ETH_Dilimiter = ETH_TX_RING_START;
  ETH->ETH_HASH0 = 0;
  ETH->ETH_HASH1 = 0;
  ETH->ETH_HASH2 = 0;
  ETH->ETH_HASH3 = 0x8000;
  // Time base, bandwidth gap and jitter window in cycles of the 96 MHz HCLK.
  ETH->ETH_IPG = 0x0060;
  ETH->ETH_PSC = 96 - 1;
  ETH->ETH_BAG = 96 * 40;
  ETH->ETH_JitterWnd = 96 * 2;
  ETH->ETH_R_CFG = 0x840E;
  ETH->ETH_X_CFG = 0x81FA;
  ETH_G_CFG(ETH) = 0x00030080;
  ETH->ETH_IMR = 0;
  ETH->ETH_IFR = 0xFFFF;
  ETH->ETH_R_Head = 0;
  ETH->ETH_X_Tail = ETH_TX_RING_START;
  ETH_G_CFG(ETH) &= ~((uint32_t)(ETH_G_CFGh_XRST | ETH_G_CFGh_RRST) << 16);
  NVIC_EnableIRQ(ETHERNET_IRQn);
}

char HasMessage(void) { return ETH->ETH_R_Head != ETH->ETH_R_Tail ? 1 : 0; }

unsigned ethernet_ReadRAM(void* buf) {
  if ((ETH->ETH_STAT & ETH_STAT_R_COUNT_Msk) == 0) return 0;
  uint32_t* dst = (uint32_t*)buf;
  uint32_t w = ETH->ETH_R_Head / 4u;
  const uint32_t len = MDR_ETH_BUF[w] & 0xFFFFu;
  w = (w + 1) % RX_WORDS;
  // Words past the caller's buffer are passed over, not copied.
  const uint32_t words = (len + 3) / 4;
  for (uint32_t i = 0; i < words; i++) {
    const uint32_t v = MDR_ETH_BUF[w];
    if (i < ETH_FRAME_BUF_SIZE / 4) dst[i] = v;
    w = (w + 1) % RX_WORDS;
  }
  ETH->ETH_R_Head = (uint16_t)(w * 4);
  ETH->ETH_STAT = (uint16_t)(ETH->ETH_STAT - 0x20);
  MDR_PORTA->RXTX ^= 0x0200;
  return len;
}

unsigned ethernet_WriteRAM(void* buf, unsigned size) {
  const uint32_t head = ETH->ETH_X_Head, tail = ETH->ETH_X_Tail;
  const uint32_t room = head > tail ? head - tail : (ETH_TX_RING_END - tail) + (head - ETH_TX_RING_START);
  // One word stays free: a ring filled to its head would read as empty.
  const uint32_t words = (size + 3) / 4;
  if (room < words * 4 + 12) return 0;
  const uint32_t* src = (const uint32_t*)buf;
  uint32_t w = tail / 4u;
  const uint32_t first = ETH_TX_RING_START / 4, end = ETH_TX_RING_END / 4;
  MDR_ETH_BUF[w] = size;
  if (++w == end) w = first;
  for (uint32_t i = 0; i < words; i++) {
    MDR_ETH_BUF[w] = src[i];
    if (++w == end) w = first;
  }
  MDR_ETH_BUF[w] = 0;
  if (++w == end) w = first;
  ETH->ETH_X_Tail = (uint16_t)(w * 4);
  MDR_PORTA->RXTX ^= 0x2000;
  return size;
}

extern "C" void ETHERNET_Handler(void) {
  const uint16_t flags = ETH->ETH_IFR;
  ETH->ETH_IFR = flags;
}
