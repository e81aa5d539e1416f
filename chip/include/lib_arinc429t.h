// ARINC 429 transmitter operations. Channels are numbered from 0.
#pragma once
#include "reg_arinc429t.h"

#define ARINC429T_CHANNEL1 0u
#define ARINC429T_CHANNEL2 1u
#define ARINC429T_CHANNEL3 2u
#define ARINC429T_CHANNEL4 3u

#define ARINC429T_CLK_100_KHz 0u
#define ARINC429T_CLK_12_5_KHz 1u
#define ARINC429T_ODD_ADD_TO_EVEN 0u
#define ARINC429T_ODD_ADD_TO_ODD 1u

// Flags and interrupt sources, as the channel 1 bit of their STATUS group.
#define ARINC429T_FLAG_EMP (1u << ARINC429T_STATUS_EMP_Pos)
#define ARINC429T_FLAG_HF (1u << ARINC429T_STATUS_HF_Pos)
#define ARINC429T_FLAG_FF (1u << ARINC429T_STATUS_FF_Pos)
#define ARINC429T_IT_EMP ARINC429T_FLAG_EMP
#define ARINC429T_IT_HF ARINC429T_FLAG_HF
#define ARINC429T_IT_FF ARINC429T_FLAG_FF

typedef struct {
  uint32_t ARINC429T_ODD;    // ARINC429T_ODD_ADD_TO_ODD or _EVEN
  uint8_t ARINC429T_EN_PAR;  // ENABLE: the controller sets bit 32 to the parity bit
  uint32_t ARINC429T_CLK;    // ARINC429T_CLK_100_KHz or _12_5_KHz
  uint32_t ARINC429T_DIV;    // channel divider, 0 = the block divider
} ARINC429T_InitChannelTypeDef;
static_assert(__builtin_offsetof(ARINC429T_InitChannelTypeDef, ARINC429T_EN_PAR) == 4);
static_assert(__builtin_offsetof(ARINC429T_InitChannelTypeDef, ARINC429T_CLK) == 8);
static_assert(sizeof(ARINC429T_InitChannelTypeDef) == 16);

void ARINC429T_DeInit(void);
// Block divider: the reference clock is HCLK / div, a bit 12 reference periods
// (ARINC429T_CLK_100_KHz) or 96 (ARINC429T_CLK_12_5_KHz): div 80 at 96 MHz
// gives 100 kHz and 12.5 kHz; div = HCLK in MHz * 5 / 6 in general.
void ARINC429T_BRG_Init(uint32_t div);
void ARINC429T_ChannelStructInit(ARINC429T_InitChannelTypeDef* init);
void ARINC429T_ChannelInit(uint32_t channel, const ARINC429T_InitChannelTypeDef* init);
void ARINC429T_ChannelCmd(uint32_t channel, FunctionalState state);
void ARINC429T_ITConfig(uint32_t channel, uint32_t it, FunctionalState state);
FlagStatus ARINC429T_GetFlagStatus(uint32_t channel, uint32_t flag);
void ARINC429T_SendData(uint32_t channel, uint32_t data);
