// DAC0 of the analog loop test: a slow staircase of
// 0, 50, ..., 4050, one step per call of dac_Work at least 1000 ms apart.
#pragma once
#include <stdint.h>

void dac_Init(void);
void dac_SampleOut(unsigned int sample);
// Steps when 1000 ms have passed; returns the value the next step outputs.
unsigned int dac_Work(void);
unsigned int dac_GetMaxVal(void);
