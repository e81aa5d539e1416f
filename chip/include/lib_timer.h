// Timer operations.
#pragma once
#include "reg_timer.h"
#include "reg_rst_clk.h"

#define TIMER_HCLKdiv1 0u
// The code is an exponent: 4 divides HCLK by 2^4, giving 6 MHz from 96 MHz.
#define TIMER_HCLKdiv2 1u
#define TIMER_HCLKdiv4 2u
#define TIMER_HCLKdiv8 3u
#define TIMER_HCLKdiv16 4u
#define TIMER_HCLKdiv32 5u
#define TIMER_HCLKdiv64 6u
#define TIMER_HCLKdiv128 7u

#define TIMER_CntMode_ClkFixedDir 0u
#define TIMER_CntMode_ClkChangeDir 1u
#define TIMER_CntMode_EvtFixedDir 2u
#define TIMER_CntMode_EvtChangeDir 3u
#define TIMER_CntDir_Up 0u
#define TIMER_CntDir_Dn 1u
#define TIMER_EvSrc_None 0u
#define TIMER_EvSrc_TM1 1u
#define TIMER_EvSrc_TM2 2u
#define TIMER_EvSrc_TM3 3u
// Channel events start at 4, so the code is 4 plus the zero-based channel number: channel 3
// (number 2) gives 6.
#define TIMER_EvSrc_CH1 4u
#define TIMER_EvSrc_CH2 5u
#define TIMER_EvSrc_CH3 6u
#define TIMER_EvSrc_CH4 7u
#define TIMER_EvSrc_ETR 8u
#define TIMER_FDTS_TIMER_CLK_div_1 0u
#define TIMER_FDTS_TIMER_CLK_div_2 1u
#define TIMER_FDTS_TIMER_CLK_div_3 2u
#define TIMER_FDTS_TIMER_CLK_div_4 3u
#define TIMER_ARR_Update_Immediately 0u
// An immediate update can put the new period below the running count of an up-counter; waiting for
// the overflow lets the current cycle finish with its old length.
#define TIMER_ARR_Update_On_CNT_Overflow 1u
#define TIMER_ETR_Prescaler_None 0u
#define TIMER_ETRPolarity_NonInverted 0u
#define TIMER_BRKPolarity_NonInverted 0u

// A zero-filled structure selects clock counting, fixed upward direction, no event source and
// immediate period update, but also a period of 0, so TIMER_Period at least needs a value. The
// 16-bit prescaler between two 32-bit fields leaves padding, so compare structures field by field.
typedef struct {
  uint32_t TIMER_IniCounter;
  uint16_t TIMER_Prescaler;
  uint32_t TIMER_Period;
  uint16_t TIMER_CounterMode;
  uint16_t TIMER_CounterDirection;
  uint16_t TIMER_EventSource;
  uint16_t TIMER_FilterSampling;
  uint16_t TIMER_ARR_UpdateMode;
  uint16_t TIMER_ETR_FilterConf;
  uint16_t TIMER_ETR_Prescaler;
  uint16_t TIMER_ETR_Polarity;
  uint16_t TIMER_BRK_Polarity;
} TIMER_CntInitTypeDef;

// Channel numbers are indexes, not bits: TIMER_CHANNEL1 | TIMER_CHANNEL2 is 1, which names channel
// 2 alone.
#define TIMER_CHANNEL1 0u
#define TIMER_CHANNEL2 1u
#define TIMER_CHANNEL3 2u
#define TIMER_CHANNEL4 3u
#define TIMER_CH_MODE_PWM 0u
#define TIMER_CH_MODE_CAPTURE 1u
#define TIMER_CH_EvSrc_PE 0u
#define TIMER_CH_EvSrc_NE 1u
#define TIMER_CH_EvSrc_PE_OC1 2u
#define TIMER_CH_EvSrc_PE_OC2 3u
#define TIMER_CH_Prescaler_None 0u
// These codes are exponents too: 3 divides by 8.
#define TIMER_CH_Prescaler_div_2 1u
#define TIMER_CH_Prescaler_div_4 2u
#define TIMER_CH_Prescaler_div_8 3u
#define TIMER_CH_FILTER_1FF_at_TIMER_CLK 0u
#define TIMER_CH_CCR_Update_Immediately 0u
// Holding a new compare value until the counter is 0 keeps a PWM pulse from changing width in
// mid-period.
#define TIMER_CH_CCR_Update_On_CNT_eq_0 1u
#define TIMER_CH_REF_Format0 0u
#define TIMER_CH_CCR1EvSrc_PE 0u
// CCR1 has its own, shorter set of edge codes; only 0 and 1 are named for it, against 0 to 3 for
// TIMER_CH_EventSource.
#define TIMER_CH_CCR1EvSrc_NE 1u

// TIMER_CH_Number holds one channel, so each channel used needs its own TIMER_ChnInit call.
typedef struct {
  uint16_t TIMER_CH_Number;
  uint16_t TIMER_CH_Mode;
  uint16_t TIMER_CH_ETR_Ena;
  uint16_t TIMER_CH_ETR_Reset;
  uint16_t TIMER_CH_BRK_Reset;
  uint16_t TIMER_CH_REF_Format;
  uint16_t TIMER_CH_Prescaler;
  uint16_t TIMER_CH_EventSource;
  uint16_t TIMER_CH_FilterConf;
  uint16_t TIMER_CH_CCR_UpdateMode;
  uint16_t TIMER_CH_CCR1_Ena;
  uint16_t TIMER_CH_CCR1_EventSource;
} TIMER_ChnInitTypeDef;

void TIMER_DeInit(MDR_TIMER_TypeDef* timer);
void TIMER_BRGInit(MDR_TIMER_TypeDef* timer, uint32_t brg);
void TIMER_CntInit(MDR_TIMER_TypeDef* timer, const TIMER_CntInitTypeDef* init);
void TIMER_CntStructInit(TIMER_CntInitTypeDef* init);
void TIMER_ChnInit(MDR_TIMER_TypeDef* timer, const TIMER_ChnInitTypeDef* init);
void TIMER_ChnStructInit(TIMER_ChnInitTypeDef* init);
void TIMER_Cmd(MDR_TIMER_TypeDef* timer, FunctionalState state);
void TIMER_ITConfig(MDR_TIMER_TypeDef* timer, uint32_t it, FunctionalState state);
ITStatus TIMER_GetITStatus(MDR_TIMER_TypeDef* timer, uint32_t it);
FlagStatus TIMER_GetFlagStatus(MDR_TIMER_TypeDef* timer, uint32_t flag);
void TIMER_ClearFlag(MDR_TIMER_TypeDef* timer, uint32_t flags);
void TIMER_ClearITPendingBit(MDR_TIMER_TypeDef* timer, uint32_t it);
uint32_t TIMER_GetCounter(MDR_TIMER_TypeDef* timer);
void TIMER_SetCounter(MDR_TIMER_TypeDef* timer, uint32_t value);
uint32_t TIMER_GetChnCapture(MDR_TIMER_TypeDef* timer, uint32_t channel);
// The channel is the zero-based number: passing a bare 1 addresses channel 2.
void TIMER_SetChnCompare(MDR_TIMER_TypeDef* timer, uint32_t channel, uint32_t value);
