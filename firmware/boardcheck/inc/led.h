// The eight LEDs (0 PA9, 1 PA13, 2 PC8, 3 PC9, 4 PD0, 5 PD7, 6 PD12, 7 PB0),
// lit by a high pin, run as two lights that show the firmware is alive:
// LEDs 0-3 step every 100 ms, LEDs 4-7 every 1000 ms.
#pragma once
#include <stdint.h>

#define LED_COUNT 8

void led_Init(void);
// Numbers above 7 are ignored.
void led_Write(uint8_t num, uint8_t on_off);
void led_Toggle(uint8_t num);
void led_Work(void);
