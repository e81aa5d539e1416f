// Battery-backed domain: backup registers and the RTC, gate 27.
#pragma once
#include "chip_types.h"

typedef struct {
  chip_reg32 REG_00;  // 0x00
  chip_reg32 REG_01;
  chip_reg32 REG_02;
  chip_reg32 REG_03;
  chip_reg32 REG_04;
  chip_reg32 REG_05;
  chip_reg32 REG_06;
  chip_reg32 REG_07;
  chip_reg32 REG_08;
  chip_reg32 REG_09;
  chip_reg32 REG_0A;
  chip_reg32 REG_0B;
  chip_reg32 REG_0C;
  chip_reg32 REG_0D;
  chip_reg32 REG_0E;   // 0x38 regulator settings
  chip_reg32 REG_0F;   // 0x3C oscillators and RTC control
  chip_reg32 RTC_CNT;  // 0x40 seconds counter
  chip_reg32 RTC_DIV;  // 0x44 prescaler counter
  chip_reg32 RTC_PRL;  // 0x48 prescaler reload
  chip_reg32 RTC_ALRM; // 0x4C
  chip_reg32 RTC_CS;   // 0x50 flags, interrupt enables, write-in-progress
} MDR_BKP_TypeDef;
static_assert(sizeof(MDR_BKP_TypeDef) == 0x54);

#define BKP_GATE 27u
#define MDR_BKP_BASE CHIP_GATE_BASE(BKP_GATE)
#define MDR_BKP ((MDR_BKP_TypeDef*)MDR_BKP_BASE)

// REG_0E: regulator load (LOW) and trim current (SELECTRI) for the core clock
#define BKP_REG_0E_LOW_Pos 0
#define BKP_REG_0E_LOW_Msk (7u << 0)
#define BKP_REG_0E_SELECTRI_Pos 3
#define BKP_REG_0E_SELECTRI_Msk (7u << 3)
// REG_0F
#define BKP_REG_0F_LSE_ON (1u << 0)
#define BKP_REG_0F_LSE_BYP (1u << 1)
#define BKP_REG_0F_RTC_SEL_Pos 2
#define BKP_REG_0F_RTC_SEL_Msk (3u << 2)
#define BKP_REG_0F_RTC_EN (1u << 4)
#define BKP_REG_0F_RTC_CAL_Pos 5
#define BKP_REG_0F_RTC_CAL_Msk (0xFFu << 5)
#define BKP_REG_0F_LSE_RDY (1u << 13)
#define BKP_REG_0F_LSI_ON (1u << 15)
#define BKP_REG_0F_LSI_RDY (1u << 21)
#define BKP_REG_0F_HSI_ON (1u << 22)
#define BKP_REG_0F_HSI_RDY (1u << 23)
#define BKP_REG_0F_RTC_RESET (1u << 31)
// RTC_CS
#define BKP_RTC_CS_OWF (1u << 0)
#define BKP_RTC_CS_SECF (1u << 1)
#define BKP_RTC_CS_ALRF (1u << 2)
#define BKP_RTC_CS_OWF_IE (1u << 3)
#define BKP_RTC_CS_SECF_IE (1u << 4)
#define BKP_RTC_CS_ALRF_IE (1u << 5)
#define BKP_RTC_CS_WEC (1u << 6)
