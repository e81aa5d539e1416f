// A card image in memory behind the FAT kit's two sector routines, with
// counters and a sector that fails on request.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace fattest {

struct MemoryDisk {
  std::string bytes;  // grows on writes; past its end the disk reads zeros up to `size`
  uint64_t size = 0;
  uint64_t reads = 0, writes = 0;
  std::optional<uint64_t> fail_writes_after;  // writes that still succeed, then every write fails
  std::optional<uint32_t> bad_sector;         // reads and writes of this sector fail
};

// The disk the sector routines use (one at a time).
MemoryDisk& Disk();

}  // namespace fattest
