// ARINC 429 receiver operations. Channels are numbered from 0.
#pragma once
#include "reg_arinc429r.h"

#define ARINC429R_CHANNEL1 0u
#define ARINC429R_CHANNEL2 1u
#define ARINC429R_CHANNEL3 2u
#define ARINC429R_CHANNEL4 3u
#define ARINC429R_CHANNEL5 4u
#define ARINC429R_CHANNEL6 5u
#define ARINC429R_CHANNEL7 6u
#define ARINC429R_CHANNEL8 7u

#define ARINC429R_CLK_100_KHz 0u
#define ARINC429R_CLK_12_5_KHz 1u

// Flags and interrupt sources, as the channel 1 bit of their STATUS group.
#define ARINC429R_FLAG_DR (1u << ARINC429R_STATUS_DR_Pos)
#define ARINC429R_FLAG_ERR (1u << ARINC429R_STATUS_ERR_Pos)
#define ARINC429R_FLAG_HF (1u << ARINC429R_STATUS_HF_Pos)
#define ARINC429R_FLAG_FF (1u << ARINC429R_STATUS_FF_Pos)
#define ARINC429R_IT_DR ARINC429R_FLAG_DR
#define ARINC429R_IT_ERR ARINC429R_FLAG_ERR
#define ARINC429R_IT_HF ARINC429R_FLAG_HF
#define ARINC429R_IT_FF ARINC429R_FLAG_FF

typedef struct {
  uint32_t ARINC429R_CLK;  // ARINC429R_CLK_100_KHz or _12_5_KHz
  uint8_t ARINC429R_SD;    // ENABLE: keep only words whose SDI bits match
  uint8_t ARINC429R_LB;    // ENABLE: receive from the transmitter inside the chip
  uint8_t ARINC429R_SDI1;  // expected word bit 9
  uint8_t ARINC429R_SDI2;  // expected word bit 10
  uint32_t ARINC429R_DIV;  // channel divider, 0 = the block divider
} ARINC429R_InitChannelTypeDef;
static_assert(__builtin_offsetof(ARINC429R_InitChannelTypeDef, ARINC429R_SD) == 4);
static_assert(__builtin_offsetof(ARINC429R_InitChannelTypeDef, ARINC429R_SDI2) == 7);
static_assert(__builtin_offsetof(ARINC429R_InitChannelTypeDef, ARINC429R_DIV) == 8);
static_assert(sizeof(ARINC429R_InitChannelTypeDef) == 12);

// Disables every channel and empties every FIFO.
void ARINC429R_DeInit(void);
// Block divider: the reference clock is HCLK / div, a bit 12 reference periods
// (ARINC429R_CLK_100_KHz) or 96 (ARINC429R_CLK_12_5_KHz): div 80 at 96 MHz
// gives 100 kHz and 12.5 kHz; div = HCLK in MHz * 5 / 6 in general.
void ARINC429R_BRG_Init(uint32_t div);
void ARINC429R_ChannelStructInit(ARINC429R_InitChannelTypeDef* init);
void ARINC429R_ChannelInit(uint32_t channel, const ARINC429R_InitChannelTypeDef* init);
void ARINC429R_ChannelCmd(uint32_t channel, FunctionalState state);
void ARINC429R_ITConfig(uint32_t channel, uint32_t it, FunctionalState state);
FlagStatus ARINC429R_GetFlagStatus(uint32_t channel, uint32_t flag);
// Clears the channel's ERR flag.
void ARINC429R_ClearFlag(uint32_t channel, uint32_t flag);
// Takes the oldest word of the channel's FIFO from its own data register.
uint32_t ARINC429R_ReceiveDataDirect(uint32_t channel);
