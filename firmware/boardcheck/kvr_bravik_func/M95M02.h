// M95M02 SPI EEPROM (256 KiB, 256-byte pages) on decoder output 6.
#pragma once
#include <stdint.h>

#define M95M02_CMD_WREN 0x06
#define M95M02_CMD_WRDI 0x04
#define M95M02_CMD_RDSR 0x05
#define M95M02_CMD_WRSR 0x01
#define M95M02_CMD_READ 0x03
#define M95M02_CMD_WRITE 0x02
#define M95M02_CMD_READ_ID 0x83
// Shares its opcode with READ_ID; address bit 10 tells the chip which of the two is meant.
#define M95M02_CMD_READ_LOCK_STATUS 0x83
#define M95M02_CMD_WRITE_ID 0x82
#define M95M02_CMD_LOCK_ID 0x82

// Reads 1 while a write cycle runs; until it drops the chip answers only status reads.
#define M95M02_STATUS_REGISTER_WIP_BIT 0x01
// WREN sets it and the end of a write cycle clears it, so each write needs its own WREN.
#define M95M02_STATUS_REGISTER_WEL_BIT 0x02
#define M95M02_STATUS_REGISTER_BP0_BIT 0x04
#define M95M02_STATUS_REGISTER_BP1_BIT 0x08
#define M95M02_STATUS_REGISTER_SRWD_BIT 0x80

#define M95M02_PAGE_SIZE 256
#define M95M02_NUM_PAGES 1024
// 262144 bytes, so valid addresses run from 0 to 0x3FFFF.
#define M95M02_CAPACITY_BYTES (M95M02_PAGE_SIZE * M95M02_NUM_PAGES)

void M95M02_commandWREN(void);
void commandWRITE(void);
void commandREAD(void);
// Starts the write cycle and returns 1 at once (the cycle is not waited for).
unsigned char M95M02_write(unsigned int address, unsigned char data);
unsigned char M95M02_read(unsigned int address);
// numBytes tops out at 255, so a full page takes two calls, with the first write cycle finished in
// between.
unsigned char M95M02_write_buffer(unsigned int address, const unsigned char* pBuffer, unsigned char numBytes);
unsigned char M95M02_read_buffer(unsigned int address, unsigned char* pBuffer, unsigned char numBytes);
unsigned char M95M02_getStatus(void);
unsigned char M95M02_getWIP(void);
void M95M02_readIDPage(unsigned char address, unsigned char* pBuffer, unsigned char size);
void M95M02_writeIDPage(unsigned char address, const unsigned char* pBuffer, unsigned char size);
void M95M02_readLockStatus(unsigned char* data);
void M95M02_lockID(void);
unsigned char eeprom_id(void);
