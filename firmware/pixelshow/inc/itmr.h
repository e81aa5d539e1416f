// The 1 ms tick on TIMER1 and the wrap-safe elapsed-time test.
#pragma once
#include <stdint.h>

void itmr_Init(void);
uint32_t itmr_GetTick(void);
// True when more than ival ms have passed since stime.
bool itmr_IsTime(uint32_t stime, uint32_t ival);
void itmr_Delay(uint32_t delay);
