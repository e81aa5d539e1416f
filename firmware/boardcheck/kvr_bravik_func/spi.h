// The function board's shared SPI bus on SSP1 (PC5 clock out, PC6 data in,
// PC7 data out): set-up, bus speed and byte exchange.
#pragma once
#include <stdint.h>

#define SDCARD_SPI_PORT SPI1

void spi_Init(void);
void spi_Ports_Init(void);
void spi_Interface_Init(void);
// 0: slow set-up (SSP clock HCLK/128); any other value: normal (HCLK/1).
void SPIx_SetSpeed(unsigned char divider);
unsigned char SendAndRcvByte(unsigned char byte);
unsigned char sFLASH_SendByte(unsigned char byte);
// Transmit only: the byte clocked in stays in the receive queue.
unsigned char SSP_SendByte(unsigned char byte);
unsigned char SSP_ReceiveByte(unsigned char byte);
void spi_SendBuffer(const unsigned char* buf, unsigned int len);
void spi_ReadBuffer(unsigned char* buf, unsigned int len);
void spi_DeInit(void);
