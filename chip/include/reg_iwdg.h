// Independent watchdog on the 40 kHz LSI, gate 13.
#pragma once
#include "chip_types.h"

typedef struct {
  chip_reg32 KR;   // 0x00 key register
  chip_reg32 PR;   // 0x04 prescaler 4 << PR
  chip_reg32 RLR;  // 0x08 reload, 12 bits
  chip_reg32 SR;   // 0x0C update-in-progress flags
} MDR_IWDG_TypeDef;
static_assert(sizeof(MDR_IWDG_TypeDef) == 0x10);

#define IWDG_GATE 13u
#define MDR_IWDG_BASE CHIP_GATE_BASE(IWDG_GATE)
#define MDR_IWDG ((MDR_IWDG_TypeDef*)MDR_IWDG_BASE)

#define IWDG_KR_ACCESS 0x5555u
#define IWDG_KR_RELOAD 0xAAAAu
#define IWDG_KR_START 0xCCCCu
#define IWDG_SR_PVU (1u << 0)
#define IWDG_SR_RVU (1u << 1)
