/*
 * Drives the serial flash with one chip-select frame per command, each closed by MULTI_CS_HIGH.
 * Erase and program first send write enable in a separate frame, then their own, then poll the
 * status until the chip is ready or time runs out. Programming only clears bits, so callers erase
 * the sector beforehand.
 */
#include "sflash.h"

#include "itmr.h"
#include "multiplexer.h"
#include "spi.h"
#include "spi_mem.h"

namespace {
void Select(void) { FLASH_CS; }
unsigned int SectorAddress(unsigned char sector) { return static_cast<unsigned int>(sector) << sFLASH_SECTOR_SHIFT; }
}  // namespace

unsigned int sFLASH_ReadID(void) {
  FLASH_CS;
  sFLASH_SendByte(sFLASH_CMD_RDID);
  const unsigned int b0 = sFLASH_SendByte(sFLASH_DUMMY_BYTE);
  const unsigned int b1 = sFLASH_SendByte(sFLASH_DUMMY_BYTE);
  const unsigned int b2 = sFLASH_SendByte(sFLASH_DUMMY_BYTE);
  MULTI_CS_HIGH;
  // First byte received is the highest: 0x20, 0x20, 0x17 give 0x202017.
  return b0 << 16 | b1 << 8 | b2;
}

void sFLASH_WriteEnable(void) { spimem_Command(Select, sFLASH_CMD_WREN); }

// Polls WIP until the chip is ready, at most max_ms: an absent chip
// (reading 0xFF) costs one bounded wait, never the watchdog.
bool sFLASH_WaitForWriteEnd(uint32_t max_ms) {
  const uint32_t start = itmr_GetTick();
  FLASH_CS;
  sFLASH_SendByte(sFLASH_CMD_RDSR);
  bool ready;
  do {
    // The chip repeats its status while selected, so one RDSR serves the whole loop.
    ready = !(sFLASH_SendByte(sFLASH_DUMMY_BYTE) & sFLASH_WIP_FLAG);
  } while (!ready && !itmr_IsTime(start, max_ms));
  MULTI_CS_HIGH;
  return ready;
}

bool sFLASH_EraseSector(unsigned char sector) {
  sFLASH_WriteEnable();
  FLASH_CS;
  sFLASH_SendByte(sFLASH_CMD_SE);
  spimem_SendAddress(SectorAddress(sector));
  // Deselecting starts the erase, so it must precede the polling.
  MULTI_CS_HIGH;
  return sFLASH_WaitForWriteEnd(sFLASH_SECTOR_ERASE_MS);
}

bool sFLASH_WriteBuffer(const unsigned char* buf, unsigned char sector, unsigned char count) {
  if (count == 0) return true;
  sFLASH_WriteEnable();
  FLASH_CS;
  sFLASH_SendByte(sFLASH_CMD_WRITE);
  spimem_SendAddress(SectorAddress(sector));
  // At most 255 bytes from a page-aligned address never wrap within the 256-byte page.
  for (unsigned char i = 0; i < count; i++) sFLASH_SendByte(buf[i]);
  MULTI_CS_HIGH;
  return sFLASH_WaitForWriteEnd(sFLASH_PAGE_PROGRAM_MS);
}

void sFLASH_ReadBuffer(unsigned char* buf, unsigned char sector, unsigned char count) {
  FLASH_CS;
  sFLASH_SendByte(sFLASH_CMD_READ);
  spimem_SendAddress(SectorAddress(sector));
  for (unsigned char i = 0; i < count; i++) buf[i] = sFLASH_SendByte(sFLASH_DUMMY_BYTE);
  MULTI_CS_HIGH;
}
