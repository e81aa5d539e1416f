// MRAM (MR25H40, 512 KiB) on decoder output 9.
#pragma once
#include "spi_mem.h"

// Bit 0 of the status byte, polled by mram_WaitForWriteEnd.
#define MRAM_WIP_FLAG 0x01
// Sent only to clock a reply byte out.
#define MRAM_DUMMY_BYTE 0xA5

void mram_WriteEnable(void);
void mram_WriteDisable(void);
unsigned char mram_ReadByte(unsigned int address);
void mram_WriteByte(unsigned char byte, unsigned int address);
void mram_WaitForWriteEnd(void);
