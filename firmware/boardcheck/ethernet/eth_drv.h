// Driver of the on-chip Ethernet controller and PHY: start-up, the MAC
// filter, frames out of the receive ring and into the transmit ring, the
// interrupt acknowledge and the settings record of the settings windows.
#pragma once
#include <stdint.h>

#include "prot_hdr.h"

// Frames are copied into buffers of this size; the rest of a longer frame
// is passed over in the ring.
#define ETH_FRAME_BUF_SIZE 1500
// Ring split of the 8 KB packet buffer.
#define ETH_RX_RING_END 0x1000u
#define ETH_TX_RING_START 0x1000u
#define ETH_TX_RING_END 0x2000u
#define ETH_PHY_ADDR 28
// How long the PHY may take to report ready after its reset is released.
#define ETH_PHY_READY_MS 200
#define ETH_HSE2_READY_MS 10000

typedef struct __attribute__((packed)) {
  uint8_t speed;  // PHY mode code: 1 = 10 Mbit/s, 3 = 100 Mbit/s, 0 = not chosen
  uint8_t mac[6];
  uint8_t ip[4];
  uint8_t mask[4];
  uint8_t gateway[4];
} TEthSettings;
static_assert(sizeof(TEthSettings) == 19);

void ethernet_MACConfig(void);
void ethernet_LowLevelInit(void);
// Releases the PHY from reset with this address and mode (mode 0 keeps the
// mode field as it is); true when it reported ready within ETH_PHY_READY_MS.
bool ethernet_PHYInit(unsigned char addr, unsigned char mode);
void ethernet_MACReset(void);
char HasMessage(void);
// Copies the next received frame (at most ETH_FRAME_BUF_SIZE bytes) into
// buf, 32-bit aligned; returns its length as received, 0 when none waits.
unsigned ethernet_ReadRAM(void* buf);
// Queues size bytes from buf (32-bit aligned); size, or 0 when the
// transmit ring has no room.
unsigned ethernet_WriteRAM(void* buf, unsigned size);
void ethernet_GetSettings(TEthSettings* settings);
void ethernet_SetSettings(TEthSettings* settings);
