// Common constants, busy-wait counts, byte macros, decimal conversion and
// the Internet checksum.
#pragma once
#include <stdint.h>

#define FCLK 16
#define PLL_Mul 6
#define CPU_CLK (FCLK * PLL_Mul)

// Busy-wait count for delay() lasting at least d nanoseconds.
#define DELAY(d) (CPU_CLK * (d) / 1000 + 1)
// The division truncates and the added 1 rounds up: 96 * 160 / 1000 = 15, so 16; for 226 ns, 21
// becomes 22.
#define DELAY_160NS DELAY(160)
#define DELAY_226NS DELAY(226)
#define DELAY_10US DELAY(10000)
#define DELAY_50US DELAY(50000)
#define DELAY_100US DELAY(100000)
// The product is formed in int before the division, 19200000 here; a d above 22369621 would
// overflow it.
#define DELAY_200US DELAY(200000)

#define BM(n) (1UL << (n))
#define LOBYTE(w) ((uint8_t)((w) & 0xFF))
#define HIBYTE(w) ((uint8_t)(((w) >> 8) & 0xFF))
#define MAKEWORD(lo, hi) ((uint16_t)(((uint16_t)(uint8_t)(lo)) | ((uint16_t)(uint8_t)(hi) << 8)))
#define HINIBBLE(b) (((b) & 0xF0) >> 4)
#define LONIBBLE(b) ((b) & 0x0F)
// Swaps the two bytes, 0x0800 to 0x0008, and so converts either way between wire and host order.
// The argument is evaluated twice, so it must have no side effects.
#define EXCHANGE(a) ((uint16_t)((((uint16_t)(a) & 0xFF) << 8) | (((uint16_t)(a) >> 8) & 0xFF)))
#define NO ((uint16_t)0xFFFF)

typedef struct {
  uint32_t q;
  uint32_t r;
} uidiv_t;

uidiv_t uidiv(uint32_t dividend, uint32_t divisor);
unsigned uint2text(uint32_t val, uint8_t* str, unsigned max_cnt);
void delay(uint32_t delay);
uint32_t CalcSum(const uint8_t* buf, uint32_t size);
uint16_t CalcHeaderCS(const uint8_t* buf, uint32_t size);
