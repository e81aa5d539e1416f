// The library set-up records the chip tests share: a UART line and the SPI
// bus module's SSP settings.
#pragma once
#include "chip_lib.h"

namespace chiptest {

inline UART_InitTypeDef UartLine(uint32_t baud, uint16_t word, uint16_t stop, uint16_t parity, uint16_t fifo) {
  UART_InitTypeDef init;
  init.UART_BaudRate = baud;
  init.UART_WordLength = word;
  init.UART_StopBits = stop;
  init.UART_Parity = parity;
  init.UART_FIFOMode = fifo;
  init.UART_HardwareFlowControl = UART_HardwareFlowControl_RXE | UART_HardwareFlowControl_TXE;
  return init;
}

// Master, 8 bits, mode 0, SCR 32, CPSDVSR 2, with extra CR1 bits (loop-back).
inline SSP_InitTypeDef SpiBusSsp(uint16_t cr1_extra = 0) {
  SSP_InitTypeDef s;
  SSP_StructInit(&s);
  s.SSP_SCR = 32;
  s.SSP_CPSDVSR = 2;
  s.SSP_Mode = SSP_ModeMaster;
  s.SSP_WordLength = SSP_WordLength8b;
  s.SSP_SPH = SSP_SPH_1Edge;
  s.SSP_SPO = SSP_SPO_Low;
  s.SSP_FRF = SSP_FRF_SPI_Motorola;
  s.SSP_HardwareFlowControl = SSP_HardwareFlowControl_SSE | cr1_extra;
  return s;
}

}  // namespace chiptest
