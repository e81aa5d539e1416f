/*
 * Backs the FAT kit's sector reads and writes with one shared in-memory image, returning 0 on
 * success and 1 on failure.
 */
#include "memory_disk.h"

#include <algorithm>
#include <cstring>

#include "dosfs.h"

namespace fattest {
MemoryDisk& Disk() {
  static MemoryDisk disk;
  return disk;
}
}  // namespace fattest

using fattest::Disk;

uint32_t DFS_ReadSector(uint8_t, uint8_t* buffer, uint32_t sector, uint32_t) {
  auto& d = Disk();
  d.reads++;
  // Widened first, since sector 0x800000 already gives byte offset 2^32.
  const uint64_t off = uint64_t{sector} * 512;
  if (d.bad_sector == sector || off + 512 > d.size) return 1;
  std::memset(buffer, 0, 512);
  // With 700 bytes stored, sector 1 copies 188 and keeps 324 zeros.
  if (off < d.bytes.size()) std::memcpy(buffer, d.bytes.data() + off, std::min<uint64_t>(512, d.bytes.size() - off));
  return 0;
}

uint32_t DFS_WriteSector(uint8_t, uint8_t* buffer, uint32_t sector, uint32_t) {
  auto& d = Disk();
  if (d.fail_writes_after) {
    if (*d.fail_writes_after == 0) return 1;
    --*d.fail_writes_after;
  }
  const uint64_t off = uint64_t{sector} * 512;
  if (d.bad_sector == sector || off + 512 > d.size) return 1;
  // Counts only accepted writes, whereas reads also counts failed attempts.
  d.writes++;
  if (d.bytes.size() < off + 512) d.bytes.resize(off + 512, '\0');
  std::memcpy(d.bytes.data() + off, buffer, 512);
  return 0;
}
