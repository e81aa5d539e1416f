// The FAT kit's two sector routines on the SD card: one 512-byte sector
// per call, by its number (SD_ReadSector / SD_WriteSector address every
// card type and size). Each call reloads the watchdog: a search through a
// large FAT is thousands of sectors at about 3 ms each, and no card layout
// may hold the main loop until the watchdog resets the chip.
#include "dosfs.h"
#include "sdcard.h"
#include "wdt.h"

uint32_t DFS_ReadSector(uint8_t unit, uint8_t* buffer, uint32_t sector, uint32_t count) {
  wdt_ReLoad();
  return SD_ReadSector(sector, buffer) == SDR_Success ? 0 : 1;
}

uint32_t DFS_WriteSector(uint8_t unit, uint8_t* buffer, uint32_t sector, uint32_t count) {
  wdt_ReLoad();
  return SD_WriteSector(sector, buffer) == SDR_Success ? 0 : 1;
}
