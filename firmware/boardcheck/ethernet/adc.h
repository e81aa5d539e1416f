// ADC1 on channel 3: single conversions started by software, results moved
// by the end-of-conversion interrupt into a small buffer; adc_Work averages
// 100 of them once every 1000 ms.
#pragma once
#include <stdint.h>

#define CONVERT_PERIOD 1000  // ms between the starts of two measuring cycles
#define CONV_CNT 100         // conversions per cycle
#define mADC_RES_DATA 0x0FFF

enum { AS_IDLE = 0, AS_START = 1, AS_WAIT_RES = 2, AS_CNT = 3 };

// Clock, converter, interrupt; empties the buffer and restarts the cycle timer.
void adc_Init(void);
void adc_IRQ(void);
// One step of the averaging; true when a cycle has just ended and *psample holds its average.
bool adc_Work(unsigned int* psample);
bool adc_GetSample(unsigned int* psample);
void adc_StartConvert(void);
unsigned int adc_GetMaxVal(void);
