// Interrupt-driven UART1 driver (PC3 transmit, PC4 receive) with 512-byte
// receive and transmit buffers; sending never waits.
#pragma once
#include <stdint.h>

#define BUF_SIZE 512

// Line settings; the short fields are the library's LCR_H codes
// (UART_WordLength5b..8b, UART_StopBits1/2, UART_Parity_...).
typedef struct {
  unsigned int speed;  // bit/s
  unsigned short bit_cnt;
  unsigned short stop_bits;
  unsigned short parity;
} TUARTSettings;

void uart_Init(unsigned int speed, unsigned short bit_cnt, unsigned short stop_bits, unsigned short parity);
// true: written to the UART or queued; false: the transmit buffer was full and the byte is lost.
bool uart_SendByte(char byte);
// Sends up to the NUL, stopping at the first refused byte; the result of the last byte (false for "").
bool uart_SendStr(const char* str);
// Sends size bytes, going on past refused ones; true only when none was refused.
bool uart_SendBuf(const char* buf, unsigned int size);
bool uart_GetByte(char* pb);
void uart_IRQ(void);
void uart_GetSettings(TUARTSettings* settings);
// Records settings only; uart_Init programs the UART.
void uart_SetSettings(const TUARTSettings* settings);
