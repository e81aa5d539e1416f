// F-RAM (Cypress FM25V10, 128 KiB, three-byte addresses like the board's
// MRAM and EEPROM) on decoder output 7. Writes complete within the frame.
#pragma once
#include "spi_mem.h"

#define FSTRD 0x0B
#define RDID 0x9F
#define SNR 0xC3
#define FRAM_WIP_FLAG 0x01
#define FRAM_DUMMY_BYTE 0xA5

// Device id: the manufacturer's last code byte (0xC2) and the two product bytes.
unsigned int fram_id(void);
unsigned char fram_ReadByte(unsigned int address);
void fram_WriteByte(unsigned char byte, unsigned int address);
