// The buzzer on PB2 (a high level sounds it): timed sounds run by the main loop.
#pragma once
#include <stdint.h>

// The key click the console gives for every input.
#define BUZZER buzzer_On(200)

void buzzer_Init(void);
// Asks for a sound of `length` ms; during a sound it changes that sound's length.
void buzzer_On(uint32_t length);
void buzzer_Work(void);
