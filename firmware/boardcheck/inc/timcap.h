// Edge captures: the PS/2 clock (PE5) on TIMER1 channel 3 and the encoder's
// phase A (PA10) on TIMER4 channel 3, each interrupting on a falling edge.
#pragma once
#include "chip_lib.h"

void timcap1_Init(void);
void timcap1_DeInit(void);
void timcap4_Init(void);
void timcap4_DeInit(void);

// Masks the capture interrupt around data the main loop shares with it.
#define TIM1_LOCK() NVIC_DisableIRQ(TIMER1_IRQn)
#define TIM1_UNLOCK() NVIC_EnableIRQ(TIMER1_IRQn)
#define TIM4_LOCK() NVIC_DisableIRQ(TIMER4_IRQn)
#define TIM4_UNLOCK() NVIC_EnableIRQ(TIMER4_IRQn)
