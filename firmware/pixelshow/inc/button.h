// The five push buttons on PD2-PD6 (pressed reads 0), polled with a 100 ms
// settling time. A code is the pattern of the five pins; several buttons
// held together give the AND of their codes.
#pragma once
#include <stdint.h>

#define BTN_NONE 0x7C
#define BTN_SELECT 0x78  // PD2
#define BTN_UP 0x74      // PD3
#define BTN_DOWN 0x6C    // PD4
#define BTN_RIGHT 0x5C   // PD5
#define BTN_LEFT 0x3C    // PD6

// One poll: a newly accepted pattern, or BTN_NONE. A held button is reported once.
uint16_t button_Press(void);
