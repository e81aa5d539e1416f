// The FAT kit's two sector routines on the SD card: one 512-byte block per
// call; sector numbers become byte addresses in 32 bits (first 4 GiB).
#include "dosfs.h"
#include "sdcard.h"

uint32_t DFS_ReadSector(uint8_t unit, uint8_t* buffer, uint32_t sector, uint32_t count) {
  return SD_ReadBlock(sector * 512u, buffer, 512) == SDR_Success ? 0 : 1;
}

uint32_t DFS_WriteSector(uint8_t unit, uint8_t* buffer, uint32_t sector, uint32_t count) {
  return SD_WriteBlock(sector * 512u, buffer, 512) == SDR_Success ? 0 : 1;
}
