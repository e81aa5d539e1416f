// PS/2 mouse on the shared PS/2 socket (clock PE5, data PE8): started with a
// few host-to-device commands sent by driving the lines, then 3-byte
// movement packets taken in the TIMER1 capture interrupt and turned into a
// pointer position in character cells.
#pragma once
#include <stdint.h>

#define CMD_RESET 0xFF
#define CMD_ENABLE 0xF4  // data reporting on
#define CMD_SET_RATE 0xF3
#define CMD_SET_RESOLUTION 0xE8
#define CMD_STREAM_MODE 0xEA

typedef struct {
  uint32_t x;  // column, 0-20
  uint32_t y;  // row, 0-7
  uint8_t L;
  uint8_t R;
  uint8_t M;
} TMousePos;

// Lines as outputs, pointer to the middle of the screen.
void mouse_Init(void);
// One command byte; 1 sent, 0 no device clocked it in.
uint8_t mouse_SendRequest(uint8_t cmd);
// Reset, enable, rate 10/s, resolution 1; re-arms the clock capture. 1 when the mouse answered.
uint8_t mouse_Initialize(void);
// TIMER1 capture interrupt: one falling edge of the PS/2 clock.
void mouse_IRQProc(void);
// 1 while a received packet waits for mouse_GetPos; `state` is not written.
uint8_t mouse_GetState(TMousePos* state);
// Takes the waiting packet, moves the pointer, returns position and buttons.
TMousePos mouse_GetPos(void);
