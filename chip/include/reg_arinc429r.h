// ARINC 429 receiver, eight channels, gate 26 (our choice of gate).
// Each channel keeps received words in a FIFO read through its DATAn_R
// register. Timing as in the transmitter: the reference is HCLK / DIV
// (CONTROL1) or HCLK / DIVn (CONTROL5, CONTROL6) when that is not 0, and a
// channel expects one bit every 12 (high rate) or 96 (low rate) reference
// clocks, 100 kHz and 12.5 kHz with DIV 80 at 96 MHz; DIV 0 stops the
// reference. Per-channel fields: bit n - 1 of a
// group belongs to channel n.
#pragma once
#include "chip_types.h"

typedef struct {
  chip_reg32 CONTROL1;  // 0x00 enables, rate, block divider
  chip_reg32 CONTROL2;  // 0x04 SDI check, internal loop-back
  chip_reg32 CONTROL3;  // 0x08 expected SDI bits
  chip_reg32 CONTROL4;  // 0x0C interrupt enables, laid out as STATUS
  chip_reg32 CONTROL5;  // 0x10 dividers of channels 1..4, one byte each
  chip_reg32 CONTROL6;  // 0x14 dividers of channels 5..8
  chip_reg32 CONTROL7;  // 0x18 write 1: empty the channel's FIFO and clear its flags
  chip_reg32 CONTROL8;  // 0x1C parity check
  chip_reg32 CONTROL9;  // 0x20 line receivers
  chip_reg32 STATUS;    // 0x24 FIFO state and errors
  chip_reg32 DATA1_R;   // 0x28 read: take the oldest word of channel 1
  chip_reg32 DATA2_R;   // 0x2C
  chip_reg32 DATA3_R;   // 0x30
  chip_reg32 DATA4_R;   // 0x34
  chip_reg32 DATA5_R;   // 0x38
  chip_reg32 DATA6_R;   // 0x3C
  chip_reg32 DATA7_R;   // 0x40
  chip_reg32 DATA8_R;   // 0x44
} MDR_ARINC429R_TypeDef;
static_assert(__builtin_offsetof(MDR_ARINC429R_TypeDef, CONTROL9) == 0x20);
static_assert(__builtin_offsetof(MDR_ARINC429R_TypeDef, DATA1_R) == 0x28);
static_assert(sizeof(MDR_ARINC429R_TypeDef) == 0x48);

#define ARINC429R_GATE 26u
#define MDR_ARINC429R_BASE CHIP_GATE_BASE(ARINC429R_GATE)
#define MDR_ARINC429R ((MDR_ARINC429R_TypeDef*)MDR_ARINC429R_BASE)

#define ARINC429R_CHANNEL_COUNT 8u

// CONTROL1
#define ARINC429R_CONTROL1_CH_EN_Pos 0  // channel receives
#define ARINC429R_CONTROL1_CLK_Pos 8    // 1 = low rate
#define ARINC429R_CONTROL1_DIV_Pos 16
#define ARINC429R_CONTROL1_DIV_Msk (0xFFu << 16)
#define ARINC429R_CONTROL1_CH_EN(n) (1u << ((n) - 1))
#define ARINC429R_CONTROL1_CLK(n) (1u << (8 + (n) - 1))
// CONTROL2
#define ARINC429R_CONTROL2_SD_Pos 0  // keep only words whose bits 9, 10 match SDI1, SDI2
#define ARINC429R_CONTROL2_LB_Pos 8  // receive from transmitter channel ((n - 1) & 3) + 1 instead of the pins
#define ARINC429R_CONTROL2_SD(n) (1u << ((n) - 1))
#define ARINC429R_CONTROL2_LB(n) (1u << (8 + (n) - 1))
// CONTROL3
#define ARINC429R_CONTROL3_SDI1_Pos 0
#define ARINC429R_CONTROL3_SDI2_Pos 8
#define ARINC429R_CONTROL3_SDI1(n) (1u << ((n) - 1))
#define ARINC429R_CONTROL3_SDI2(n) (1u << (8 + (n) - 1))
// CONTROL5 / CONTROL6: DIVn, 0 = use the block divider
#define ARINC429R_CONTROL56_DIV_Pos(n) (8u * (((n) - 1) & 3u))
// CONTROL7
#define ARINC429R_CONTROL7_CLR(n) (1u << ((n) - 1))
// CONTROL8: 1 = a word with even parity sets ERR and is dropped
#define ARINC429R_CONTROL8_PAR_CHK(n) (1u << ((n) - 1))
// CONTROL9: 1 = the channel listens to its line pins
#define ARINC429R_CONTROL9_LINE_EN(n) (1u << ((n) - 1))
// STATUS (and CONTROL4): word ready, error (write 1 to clear), FIFO half full, FIFO full
#define ARINC429R_STATUS_DR_Pos 0
#define ARINC429R_STATUS_ERR_Pos 8
#define ARINC429R_STATUS_HF_Pos 16
#define ARINC429R_STATUS_FF_Pos 24
#define ARINC429R_STATUS_DR(n) (1u << ((n) - 1))
#define ARINC429R_STATUS_ERR(n) (1u << (8 + (n) - 1))
#define ARINC429R_STATUS_HF(n) (1u << (16 + (n) - 1))
#define ARINC429R_STATUS_FF(n) (1u << (24 + (n) - 1))
#define ARINC429R_FIFO_WORDS 16u
