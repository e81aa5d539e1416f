// ARINC 429 transmitter, four channels, gate 28 (our choice of gate).
// Each channel has a word FIFO fed through its DATAn_T register. Timing:
// the block reference is HCLK / DIV (CONTROL1), or HCLK / DIVn (CONTROL3)
// for a channel whose own divider is not 0; a channel sends one bit every
// 12 reference clocks at the high rate and every 96 at the low rate, so a
// 1.2 MHz reference (DIV 80 at 96 MHz) gives the standard 100 kHz and
// 12.5 kHz. DIV 0 stops it. Words leave with at least 4 bit times between them.
// Per-channel fields: bit n - 1 of a group belongs to channel n.
#pragma once
#include "chip_types.h"

typedef struct {
  chip_reg32 CONTROL1;  // 0x00 enables, rate, parity, block divider
  chip_reg32 CONTROL2;  // 0x04 interrupt enables, laid out as STATUS
  chip_reg32 CONTROL3;  // 0x08 channel dividers, one byte a channel
  chip_reg32 CONTROL4;  // 0x0C line drivers
  chip_reg32 STATUS;    // 0x10 FIFO state
  chip_reg32 DATA1_T;   // 0x14 write: queue a word on channel 1
  chip_reg32 DATA2_T;   // 0x18
  chip_reg32 DATA3_T;   // 0x1C
  chip_reg32 DATA4_T;   // 0x20
} MDR_ARINC429T_TypeDef;
static_assert(__builtin_offsetof(MDR_ARINC429T_TypeDef, STATUS) == 0x10);
static_assert(sizeof(MDR_ARINC429T_TypeDef) == 0x24);

#define ARINC429T_GATE 28u
#define MDR_ARINC429T_BASE CHIP_GATE_BASE(ARINC429T_GATE)
#define MDR_ARINC429T ((MDR_ARINC429T_TypeDef*)MDR_ARINC429T_BASE)

#define ARINC429T_CHANNEL_COUNT 4u

// CONTROL1
#define ARINC429T_CONTROL1_CH_EN_Pos 0   // channel sends; clearing it also empties the FIFO
#define ARINC429T_CONTROL1_CLK_Pos 4     // 1 = low rate
#define ARINC429T_CONTROL1_EN_PAR_Pos 8  // bit 32 of the word is replaced by the parity bit
#define ARINC429T_CONTROL1_ODD_Pos 12    // 1 = parity makes the word odd, 0 = even
#define ARINC429T_CONTROL1_DIV_Pos 16
#define ARINC429T_CONTROL1_DIV_Msk (0xFFu << 16)
#define ARINC429T_CONTROL1_CH_EN(n) (1u << ((n) - 1))
#define ARINC429T_CONTROL1_CLK(n) (1u << (4 + (n) - 1))
#define ARINC429T_CONTROL1_EN_PAR(n) (1u << (8 + (n) - 1))
#define ARINC429T_CONTROL1_ODD(n) (1u << (12 + (n) - 1))
// CONTROL3: DIVn in byte n - 1, 0 = use the block divider
#define ARINC429T_CONTROL3_DIV_Pos(n) (8u * ((n) - 1))
// CONTROL4: 1 = the channel drives its line pins; 0 = the lines stay at null
#define ARINC429T_CONTROL4_LINE_EN(n) (1u << ((n) - 1))
// STATUS (and CONTROL2): FIFO empty and line idle, FIFO at least half full, FIFO full
#define ARINC429T_STATUS_EMP_Pos 0
#define ARINC429T_STATUS_HF_Pos 8
#define ARINC429T_STATUS_FF_Pos 16
#define ARINC429T_STATUS_EMP(n) (1u << ((n) - 1))
#define ARINC429T_STATUS_HF(n) (1u << (8 + (n) - 1))
#define ARINC429T_STATUS_FF(n) (1u << (16 + (n) - 1))
#define ARINC429T_FIFO_WORDS 8u
