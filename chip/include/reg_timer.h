// General-purpose timers TIMER1-4: gates 14, 15, 16 and (our choice) 19.
#pragma once
#include "chip_types.h"

typedef struct {
  chip_reg32 CNT;           // 0x00
  chip_reg32 PSG;           // 0x04 prescaler: counts every PSG+1 timer clocks
  chip_reg32 ARR;           // 0x08 auto-reload (period)
  chip_reg32 CNTRL;         // 0x0C
  chip_reg32 CCR1;          // 0x10
  chip_reg32 CCR2;          // 0x14
  chip_reg32 CCR3;          // 0x18
  chip_reg32 CCR4;          // 0x1C
  chip_reg32 CH1_CNTRL;     // 0x20
  chip_reg32 CH2_CNTRL;     // 0x24
  chip_reg32 CH3_CNTRL;     // 0x28
  chip_reg32 CH4_CNTRL;     // 0x2C
  chip_reg32 CH1_CNTRL1;    // 0x30
  chip_reg32 CH2_CNTRL1;    // 0x34
  chip_reg32 CH3_CNTRL1;    // 0x38
  chip_reg32 CH4_CNTRL1;    // 0x3C
  chip_reg32 CH1_DTG;       // 0x40
  chip_reg32 CH2_DTG;       // 0x44
  chip_reg32 CH3_DTG;       // 0x48
  chip_reg32 CH4_DTG;       // 0x4C
  chip_reg32 BRKETR_CNTRL;  // 0x50
  chip_reg32 STATUS;        // 0x54 event flags; write 0 to a bit to clear it
  chip_reg32 IE;            // 0x58
  chip_reg32 DMA_RE;        // 0x5C
  chip_reg32 CH1_CNTRL2;    // 0x60
  chip_reg32 CH2_CNTRL2;    // 0x64
  chip_reg32 CH3_CNTRL2;    // 0x68
  chip_reg32 CH4_CNTRL2;    // 0x6C
  chip_reg32 CCR11;         // 0x70
  chip_reg32 CCR21;         // 0x74
  chip_reg32 CCR31;         // 0x78
  chip_reg32 CCR41;         // 0x7C
} MDR_TIMER_TypeDef;
static_assert(sizeof(MDR_TIMER_TypeDef) == 0x80);

#define TIMER1_GATE 14u
#define TIMER2_GATE 15u
#define TIMER3_GATE 16u
#define TIMER4_GATE 19u
#define MDR_TIMER1_BASE CHIP_GATE_BASE(TIMER1_GATE)
#define MDR_TIMER2_BASE CHIP_GATE_BASE(TIMER2_GATE)
#define MDR_TIMER3_BASE CHIP_GATE_BASE(TIMER3_GATE)
#define MDR_TIMER4_BASE CHIP_GATE_BASE(TIMER4_GATE)
#define MDR_TIMER1 ((MDR_TIMER_TypeDef*)MDR_TIMER1_BASE)
#define MDR_TIMER2 ((MDR_TIMER_TypeDef*)MDR_TIMER2_BASE)
#define MDR_TIMER3 ((MDR_TIMER_TypeDef*)MDR_TIMER3_BASE)
#define MDR_TIMER4 ((MDR_TIMER_TypeDef*)MDR_TIMER4_BASE)

// CNTRL
#define TIMER_CNTRL_CNT_EN (1u << 0)
#define TIMER_CNTRL_ARRB_EN (1u << 1)
#define TIMER_CNTRL_WR_CMPL (1u << 2)
#define TIMER_CNTRL_DIR (1u << 3)
#define TIMER_CNTRL_FDTS_Pos 4
#define TIMER_CNTRL_CNT_MODE_Pos 6
#define TIMER_CNTRL_CNT_MODE_Msk (3u << 6)
#define TIMER_CNTRL_EVENT_SEL_Pos 8
#define TIMER_CNTRL_EVENT_SEL_Msk (0xFu << 8)
// CHx_CNTRL
#define TIMER_CH_CNTRL_CHFLTR_Pos 0
#define TIMER_CH_CNTRL_CHSEL_Pos 4
#define TIMER_CH_CNTRL_CHSEL_Msk (3u << 4)
#define TIMER_CH_CNTRL_CHPSC_Pos 6
#define TIMER_CH_CNTRL_OCCE (1u << 8)
#define TIMER_CH_CNTRL_OCCM_Pos 9
#define TIMER_CH_CNTRL_BRKEN (1u << 12)
#define TIMER_CH_CNTRL_ETREN (1u << 13)
#define TIMER_CH_CNTRL_WR_CMPL (1u << 14)
#define TIMER_CH_CNTRL_CAP_NPWM (1u << 15)
// CHx_CNTRL2
#define TIMER_CH_CNTRL2_CHSEL1_Pos 0
#define TIMER_CH_CNTRL2_CCR1_EN (1u << 2)
#define TIMER_CH_CNTRL2_CCRRLD (1u << 3)
// STATUS, IE and DMA_RE share one bit layout
#define TIMER_STATUS_CNT_ZERO (1u << 0)
#define TIMER_STATUS_CNT_ARR (1u << 1)
#define TIMER_STATUS_ETR_RISING_EDGE (1u << 2)
#define TIMER_STATUS_ETR_FALLING_EDGE (1u << 3)
#define TIMER_STATUS_BRK (1u << 4)
#define TIMER_STATUS_CCR_CAP_CH1 (1u << 5)
#define TIMER_STATUS_CCR_CAP_CH2 (1u << 6)
#define TIMER_STATUS_CCR_CAP_CH3 (1u << 7)
#define TIMER_STATUS_CCR_CAP_CH4 (1u << 8)
#define TIMER_STATUS_CCR_REF_CH1 (1u << 9)
#define TIMER_STATUS_CCR_REF_CH2 (1u << 10)
#define TIMER_STATUS_CCR_REF_CH3 (1u << 11)
#define TIMER_STATUS_CCR_REF_CH4 (1u << 12)
#define TIMER_STATUS_CCR_CAP1_CH1 (1u << 13)
#define TIMER_STATUS_CCR_CAP1_CH2 (1u << 14)
#define TIMER_STATUS_CCR_CAP1_CH3 (1u << 15)
#define TIMER_STATUS_CCR_CAP1_CH4 (1u << 16)
#define TIMER_STATUS_Msk 0x1FFFFu
#define TIMER_STATUS_CNT_ARR_EVENT TIMER_STATUS_CNT_ARR
#define TIMER_IE_CNT_ARR_EVENT_IE TIMER_STATUS_CNT_ARR
