// Failure registry: start-up problems as bits, set and never cleared.
#pragma once
#include <stdint.h>

#define HSE_ERROR (1u << 0)
#define PLL_ERROR (1u << 1)
#define LSE_ERROR (1u << 2)
#define HSE2_ERROR (1u << 3)
#define RTC_WAIT1_ERROR (1u << 4)
#define RTC_WAIT2_ERROR (1u << 5)

void error_SetError(uint32_t error);
uint32_t error_Is(void);
