// Serial flash (M25P64, 8 MiB in 64 KiB sectors) on decoder output 11.
// Sector number n is the sector at address n x 64 KiB (n 0..127; the chip
// ignores higher address bits, so 128..255 reach 0..127 again).
#pragma once
#include <stdint.h>

#define sFLASH_CMD_WREN 0x06
#define sFLASH_CMD_WRDI 0x04
#define sFLASH_CMD_RDID 0x9F
#define sFLASH_CMD_RDSR 0x05
#define sFLASH_CMD_READ 0x03
#define sFLASH_CMD_FSTRD 0x0B
#define sFLASH_CMD_WRITE 0x02
#define sFLASH_CMD_SE 0xD8
#define sFLASH_CMD_BE 0xC7
#define sFLASH_WIP_FLAG 0x01
#define sFLASH_DUMMY_BYTE 0xA5
#define sFLASH_SPI_PAGESIZE 0x100
#define sFLASH_SECTOR_SHIFT 16
#define sFLASH_M25P128_ID 0x202018
#define sFLASH_M25P64_ID 0x202017
// The M25P64's longest program and erase times (data sheet maxima): a chip
// that is still busy after them, or absent (reading 0xFF), has failed.
#define sFLASH_PAGE_PROGRAM_MS 5
#define sFLASH_SECTOR_ERASE_MS 3000

unsigned int sFLASH_ReadID(void);
void sFLASH_WriteEnable(void);
// True when the chip reported ready within max_ms.
bool sFLASH_WaitForWriteEnd(uint32_t max_ms);
// True when the erase ended in time.
bool sFLASH_EraseSector(unsigned char sector);
// `count` bytes (0..255) at the start of the sector: one page program; true
// when it ended in time (nothing to write: true at once).
bool sFLASH_WriteBuffer(const unsigned char* buf, unsigned char sector, unsigned char count);
void sFLASH_ReadBuffer(unsigned char* buf, unsigned char sector, unsigned char count);
