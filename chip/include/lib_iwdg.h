// Independent watchdog operations.
#pragma once
#include "reg_iwdg.h"

// Code n names division by 4 << n, so 3 names 32 and 6, the largest, names 256; pass the code, not
// the ratio.
#define IWDG_Prescaler_4 0u
#define IWDG_Prescaler_8 1u
#define IWDG_Prescaler_16 2u
#define IWDG_Prescaler_32 3u
#define IWDG_Prescaler_64 4u
#define IWDG_Prescaler_128 5u
#define IWDG_Prescaler_256 6u
#define IWDG_FLAG_PVU IWDG_SR_PVU
#define IWDG_FLAG_RVU IWDG_SR_RVU

void IWDG_WriteAccessEnable(void);
void IWDG_WriteAccessDisable(void);
void IWDG_SetPrescaler(uint32_t prescaler);
void IWDG_SetReload(uint32_t reload);
void IWDG_ReloadCounter(void);
void IWDG_Enable(void);
FlagStatus IWDG_GetFlagStatus(uint32_t flag);
