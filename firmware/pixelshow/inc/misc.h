// Clock constants, busy-wait counts and the common routines of pixelshow.
#pragma once
#include <stdint.h>

#define FCLK 16  // MHz, the external oscillator
// CPU PLL multiplier minus one: the core runs at FCLK * (PLL_Mul + 1) MHz.
extern uint32_t PLL_Mul;

// Passes of delay() lasting at least d nanoseconds at the current core clock.
#define DELAY(d) (FCLK * (PLL_Mul + 1) * (d) / 1000 + 1)
#define DELAY_160NS DELAY(160)
#define DELAY_226NS DELAY(226)
#define DELAY_480NS DELAY(480)
#define DELAY_1040NS DELAY(1040)
#define DELAY_8220NS DELAY(8220)
#define DELAY_10280NS DELAY(10280)

typedef struct {
  uint32_t q;
  uint32_t r;
} uidiv_t;

uidiv_t uidiv(uint32_t dividend, uint32_t divisor);
unsigned uint2text(uint32_t val, uint8_t* str, unsigned max_cnt);
void delay(uint32_t delay);
