// PS/2 keyboard on the shared PS/2 socket (clock PE5, data PE8): frames are
// taken bit by bit in the TIMER1 capture interrupt into a 128-byte buffer;
// the main loop turns scan codes (set 2) into key codes.
#pragma once
#include <stdint.h>

// Key codes besides the printable characters 0x20-0x7E.
#define KEY_BACKSPACE 0x08
#define KEY_ENTER 0x0A
#define KEY_DELETE 0x0F  // Delete, keypad point
#define KEY_DOWN 0x10
#define KEY_UP 0x11
#define KEY_LEFT 0x12
#define KEY_RIGTH 0x13
#define KEY_ESC 0x1B

// Owner of the PS/2 socket: which driver the TIMER1 capture interrupt feeds.
#define WND_CHOOSE_KEYBOARD 1
#define WND_CHOOSE_MOUSE 2
extern volatile uint8_t wnd_choose;

// Empties the key buffer and arms the clock capture.
void keyboard_Init(void);
// TIMER1 capture interrupt: one falling edge of the PS/2 clock.
void keyboard_IRQProc(void);
// One translation step: consumes at most one byte; a key code, or 0.
uint8_t keyboard_GetKey(void);
