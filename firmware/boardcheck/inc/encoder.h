// The rotary encoder: phase A on PA10 (captured), phase B on PA12. Keeps an
// absolute position from ENC_MIN_VALUE to ENC_MAX_VALUE; each detent counts
// at most one step, and after an edge the encoder is deaf for 400 ms.
#pragma once
#include <stdint.h>

#define ENC_MIN_VALUE 0
#define ENC_MAX_VALUE 10

void encoder_Init(void);
// TIMER4 capture interrupt: one falling edge of phase A.
void encoder_IRQProc(void);
// One poll: 1 and the new position in *enc when it changed, else 0.
uint8_t encoder_GetValue(uint32_t* enc);
uint32_t encoder_GetMax(void);
