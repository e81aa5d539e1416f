// Ethernet controller (MAC and PHY) at 0x30000000, our choice of address:
// it sits outside the 0x40000000 peripheral area and has no PER_CLOCK gate
// (its clocks are in ETH_CLOCK of RST_CLK). The registers are 16 bits wide,
// packed at 2-byte steps; ETH_G_CFGl and ETH_G_CFGh form one 32-bit word,
// ETH_G_CFGl in the low half, reached as ETH_G_CFG(eth).
// The 8 KB packet buffer at 0x38000000 takes aligned 32-bit accesses only;
// ETH_Dilimiter splits it into the receive ring (below) and the transmit
// ring (from it up). Ring pointers are byte offsets from the buffer start.
#pragma once
#include "chip_types.h"

typedef struct {
  chip_reg16 ETH_Dilimiter;  // 0x00 first byte of the transmit ring
  chip_reg16 ETH_MAC_T;      // 0x02 own address bytes 0, 1 (byte 0 in the high half)
  chip_reg16 ETH_MAC_M;      // 0x04 bytes 2, 3
  chip_reg16 ETH_MAC_H;      // 0x06 bytes 4, 5
  chip_reg16 ETH_HASH0;      // 0x08 multicast hash filter, bits 0..15
  chip_reg16 ETH_HASH1;      // 0x0A bits 16..31
  chip_reg16 ETH_HASH2;      // 0x0C bits 32..47
  chip_reg16 ETH_HASH3;      // 0x0E bits 48..63
  chip_reg16 ETH_IPG;        // 0x10 inter-packet gap, in bit times
  chip_reg16 ETH_PSC;        // 0x12 time base: one tick every PSC + 1 HCLK cycles (1 us)
  chip_reg16 ETH_BAG;        // 0x14 bandwidth allocation gap, in HCLK cycles
  chip_reg16 ETH_JitterWnd;  // 0x16 jitter window, in HCLK cycles
  chip_reg16 ETH_R_CFG;      // 0x18 receiver
  chip_reg16 ETH_X_CFG;      // 0x1A transmitter
  chip_reg16 ETH_G_CFGl;     // 0x1C general, low half
  chip_reg16 ETH_G_CFGh;     // 0x1E general, high half: resets
  chip_reg16 ETH_IMR;        // 0x20 interrupt mask, 1 = enabled
  chip_reg16 ETH_IFR;        // 0x22 interrupt flags, write 1 to clear
  chip_reg16 ETH_MDIO_CTRL;  // 0x24 management interface
  chip_reg16 ETH_MDIO_DATA;  // 0x26
  chip_reg16 ETH_R_Head;     // 0x28 receive ring: where software reads next
  chip_reg16 ETH_X_Tail;     // 0x2A transmit ring: where software writes next
  chip_reg16 ETH_R_Tail;     // 0x2C receive ring: where the controller writes next
  chip_reg16 ETH_X_Head;     // 0x2E transmit ring: where the controller reads next
  chip_reg16 ETH_STAT;       // 0x30 ring state
  uint16_t RESERVED0;
  chip_reg16 PHY_Control;    // 0x34
  chip_reg16 PHY_Status;     // 0x36
} MDR_ETHERNET_TypeDef;
static_assert(__builtin_offsetof(MDR_ETHERNET_TypeDef, ETH_G_CFGl) == 0x1C);
static_assert(__builtin_offsetof(MDR_ETHERNET_TypeDef, ETH_R_Head) == 0x28);
static_assert(__builtin_offsetof(MDR_ETHERNET_TypeDef, ETH_STAT) == 0x30);
static_assert(__builtin_offsetof(MDR_ETHERNET_TypeDef, PHY_Control) == 0x34);
static_assert(sizeof(MDR_ETHERNET_TypeDef) == 0x38);

#define MDR_ETHERNET1_BASE 0x30000000u
#define MDR_ETHERNET1 ((MDR_ETHERNET_TypeDef*)MDR_ETHERNET1_BASE)
#define ETH_G_CFG(eth) \
  (*(chip_reg32*)((uintptr_t)(eth) + __builtin_offsetof(MDR_ETHERNET_TypeDef, ETH_G_CFGl)))

// Packet buffer: word i at MDR_ETH_BUF[i].
#define MDR_ETH_BUF_BASE 0x38000000u
#define MDR_ETH_BUF_SIZE 0x2000u
#define MDR_ETH_BUF ((chip_reg32*)MDR_ETH_BUF_BASE)

// ETH_R_CFG
#define ETH_R_CFG_MCA_EN (1u << 0)  // multicast frames that pass the hash filter
#define ETH_R_CFG_BCA_EN (1u << 1)  // broadcast frames
#define ETH_R_CFG_UCA_EN (1u << 2)  // frames to the own address
#define ETH_R_CFG_AC_EN (1u << 3)   // address check: without it every frame is taken
#define ETH_R_CFG_EF_EN (1u << 4)   // keep frames with errors
#define ETH_R_CFG_CF_EN (1u << 5)   // keep control frames
#define ETH_R_CFG_LF_EN (1u << 6)   // keep frames longer than 1518 bytes
#define ETH_R_CFG_SF_EN (1u << 7)   // keep frames shorter than 64 bytes
#define ETH_R_CFG_EVNT_MODE_Pos 8   // which event raises the receive flag
#define ETH_R_CFG_EVNT_MODE_Msk (7u << 8)
#define ETH_R_CFG_MSB1st (1u << 11)
#define ETH_R_CFG_EN (1u << 15)
// ETH_X_CFG
#define ETH_X_CFG_RtryCnt_Pos 0     // retries after a collision
#define ETH_X_CFG_RtryCnt_Msk (0xFu << 0)
#define ETH_X_CFG_IPG_EN (1u << 4)  // keep the inter-packet gap of ETH_IPG
#define ETH_X_CFG_CRC_EN (1u << 5)  // append the frame check sequence
#define ETH_X_CFG_PRE_EN (1u << 6)  // send the preamble
#define ETH_X_CFG_PAD_EN (1u << 7)  // pad short frames to 64 bytes
#define ETH_X_CFG_EVNT_MODE_Pos 8
#define ETH_X_CFG_EVNT_MODE_Msk (7u << 8)
#define ETH_X_CFG_MSB1st (1u << 11)
#define ETH_X_CFG_EN (1u << 15)
// ETH_G_CFGl
#define ETH_G_CFGl_ColWnd_Pos 0     // collision window, in bit times
#define ETH_G_CFGl_ColWnd_Msk (0xFFu << 0)
#define ETH_G_CFGl_PAUSE_EN (1u << 8)
#define ETH_G_CFGl_DTRM_EN (1u << 9)
#define ETH_G_CFGl_HD_EN (1u << 10)  // half duplex
#define ETH_G_CFGl_EXT_EN (1u << 11)
#define ETH_G_CFGl_BUFF_MODE_Pos 12  // 0 = rings with head and tail pointers
#define ETH_G_CFGl_BUFF_MODE_Msk (3u << 12)
#define ETH_G_CFGl_RCLR_EN (1u << 14)  // reading ETH_IFR clears it
// ETH_G_CFGh
#define ETH_G_CFGh_XRST (1u << 0)  // transmitter held in reset
#define ETH_G_CFGh_RRST (1u << 1)  // receiver held in reset
#define ETH_G_CFGh_DLB (1u << 2)   // digital loop-back
// ETH_IMR and ETH_IFR share one bit layout
#define ETH_IFR_RF_OK (1u << 0)     // frame received and stored
#define ETH_IFR_MISSED_F (1u << 1)  // frame lost: receive ring full
#define ETH_IFR_OVF (1u << 2)       // receive ring overflow during a frame
#define ETH_IFR_SMB_ERR (1u << 3)   // symbol error
#define ETH_IFR_CRC_ERR (1u << 4)
#define ETH_IFR_CF (1u << 5)        // control frame received
#define ETH_IFR_LF (1u << 6)        // long frame received
#define ETH_IFR_SF (1u << 7)        // short frame received
#define ETH_IFR_XF_OK (1u << 8)     // frame sent
#define ETH_IFR_XF_ERR (1u << 9)    // frame given up after the retries
#define ETH_IFR_UNDF (1u << 10)     // transmit underflow
#define ETH_IFR_LC (1u << 11)       // late collision
#define ETH_IFR_CRS_LOST (1u << 12) // carrier lost
#define ETH_IFR_MDIO_INT (1u << 14) // PHY interrupt line
#define ETH_IFR_MII_RDY (1u << 15)  // management transfer done
#define ETH_IMR_RF_OK ETH_IFR_RF_OK
#define ETH_IMR_MISSED_F ETH_IFR_MISSED_F
#define ETH_IMR_OVF ETH_IFR_OVF
#define ETH_IMR_SMB_ERR ETH_IFR_SMB_ERR
#define ETH_IMR_CRC_ERR ETH_IFR_CRC_ERR
#define ETH_IMR_CF ETH_IFR_CF
#define ETH_IMR_LF ETH_IFR_LF
#define ETH_IMR_SF ETH_IFR_SF
#define ETH_IMR_XF_OK ETH_IFR_XF_OK
#define ETH_IMR_XF_ERR ETH_IFR_XF_ERR
#define ETH_IMR_UNDF ETH_IFR_UNDF
#define ETH_IMR_LC ETH_IFR_LC
#define ETH_IMR_CRS_LOST ETH_IFR_CRS_LOST
#define ETH_IMR_MDIO_INT ETH_IFR_MDIO_INT
#define ETH_IMR_MII_RDY ETH_IFR_MII_RDY
// ETH_MDIO_CTRL: write with RDY clear to start a transfer; RDY is set when done
#define ETH_MDIO_CTRL_RG_A_Pos 0  // PHY register
#define ETH_MDIO_CTRL_RG_A_Msk (0x1Fu << 0)
#define ETH_MDIO_CTRL_DIV_Pos 5   // MDC = HCLK / (16 x (DIV + 1))
#define ETH_MDIO_CTRL_DIV_Msk (7u << 5)
#define ETH_MDIO_CTRL_PHY_A_Pos 8
#define ETH_MDIO_CTRL_PHY_A_Msk (0x1Fu << 8)
#define ETH_MDIO_CTRL_OP (1u << 13)  // 1 = read, 0 = write
#define ETH_MDIO_CTRL_PRE_EN (1u << 14)
#define ETH_MDIO_CTRL_RDY (1u << 15)
// ETH_STAT
#define ETH_STAT_R_EMPTY (1u << 0)
#define ETH_STAT_R_AEMPTY (1u << 1)
#define ETH_STAT_R_HALF (1u << 2)
#define ETH_STAT_R_AFULL (1u << 3)
#define ETH_STAT_R_FULL (1u << 4)
#define ETH_STAT_R_COUNT_Pos 5  // complete frames waiting; software subtracts one per frame taken
#define ETH_STAT_R_COUNT_Msk (7u << 5)
#define ETH_STAT_X_EMPTY (1u << 8)
#define ETH_STAT_X_AEMPTY (1u << 9)
#define ETH_STAT_X_HALF (1u << 10)
#define ETH_STAT_X_AFULL (1u << 11)
#define ETH_STAT_X_FULL (1u << 12)
// PHY_Control
#define ETH_PHY_CONTROL_nRST (1u << 0)  // 1 = PHY out of reset
#define ETH_PHY_CONTROL_MODE_Pos 1      // 10 Mbit/s: 0 half, 1 full duplex; 100 Mbit/s: 2, 3; 4..7 auto
#define ETH_PHY_CONTROL_MODE_Msk (7u << 1)
#define ETH_PHY_CONTROL_FX_EN (1u << 4)     // fibre interface
#define ETH_PHY_CONTROL_MDI (1u << 5)       // read-only: level on MDIO
#define ETH_PHY_CONTROL_MDO (1u << 6)       // level driven on MDIO by software
#define ETH_PHY_CONTROL_MDOEN (1u << 7)     // software drives MDIO
#define ETH_PHY_CONTROL_MDC (1u << 8)       // level driven on MDC by software
#define ETH_PHY_CONTROL_MDIO_SEL (1u << 9)  // 1 = MDC/MDIO by software, 0 = by ETH_MDIO_CTRL
#define ETH_PHY_CONTROL_PHYADD_Pos 11
#define ETH_PHY_CONTROL_PHYADD_Msk (0x1Fu << 11)
// PHY_Status
#define ETH_PHY_STATUS_LED0 (1u << 0)  // LED0..LED3: the PHY's indication outputs, 1 = lit
#define ETH_PHY_STATUS_LED1 (1u << 1)
#define ETH_PHY_STATUS_LED2 (1u << 2)
#define ETH_PHY_STATUS_LED3 (1u << 3)
#define ETH_PHY_STATUS_READY (1u << 4)
#define ETH_PHY_STATUS_FX_VALID (1u << 5)

// Set-up words the Ethernet driver writes as numbers, in the fields above.
static_assert((ETH_R_CFG_EN | (4u << ETH_R_CFG_EVNT_MODE_Pos) | ETH_R_CFG_AC_EN | ETH_R_CFG_UCA_EN |
               ETH_R_CFG_BCA_EN) == 0x840E,
              "ETH_R_CFG 0x840E: receiver on, own address and broadcast");
static_assert((ETH_X_CFG_EN | (1u << ETH_X_CFG_EVNT_MODE_Pos) | ETH_X_CFG_PAD_EN | ETH_X_CFG_PRE_EN |
               ETH_X_CFG_CRC_EN | ETH_X_CFG_IPG_EN | (10u << ETH_X_CFG_RtryCnt_Pos)) == 0x81FA,
              "ETH_X_CFG 0x81FA: transmitter on, padding, preamble, CRC, gap, 10 retries");
static_assert((((ETH_G_CFGh_XRST | ETH_G_CFGh_RRST) << 16) | (0x80u << ETH_G_CFGl_ColWnd_Pos)) == 0x00030080,
              "ETH_G_CFG pair 0x00030080: both sides in reset (high half), collision window 128 (low half)");
static_assert((ETH_PHY_CONTROL_PHYADD_Msk | ETH_PHY_CONTROL_MODE_Msk) == 0xF80E,
              "PHY_Control: the PHY address and mode bits the driver keeps");
static_assert(((28u << ETH_PHY_CONTROL_PHYADD_Pos) | (1u << ETH_PHY_CONTROL_MODE_Pos) | ETH_PHY_CONTROL_nRST) ==
                  28u * 2048u + 1u * 2u + 1u,
              "PHY_Control: address 28, mode 1, out of reset");
static_assert((ETH_PHY_STATUS_READY | ETH_PHY_STATUS_LED1 | ETH_PHY_STATUS_LED3) == 0x1A,
              "PHY_Status 0x1A: ready, link LED, activity LED");
static_assert((1u << ETH_STAT_R_COUNT_Pos) == 0x20 && ETH_STAT_R_COUNT_Msk == 0xE0,
              "ETH_STAT R_COUNT: bits 5..7, one frame = 0x20");
