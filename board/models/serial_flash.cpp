/*
 * Adds identification, sector erase and bulk erase to the generic SpiMemory. Extra handles these
 * commands byte by byte and collects the erase address; ExtraEnd then carries out the erase from
 * that address and the byte count.
 */
#include "models/serial_flash.h"

#include <algorithm>

namespace board {

namespace {
constexpr SpiMemorySpec kSpec = {"M25P64", "sflash", 8 * 1024 * 1024, 3, 0xFF, 256, true, true, SerialFlash::kPageTime,
                                 true, 3, true, true};
constexpr uint8_t kRdid = 0x9F, kSectorErase = 0xD8, kBulkErase = 0xC7;
}  // namespace

SerialFlash::SerialFlash(Clock& clock, const FaultSet* faults) : SpiMemory(clock, kSpec), faults_(faults) {}

// An absent chip never sees its select: unselected, it answers 0xFF.
void SerialFlash::Select(bool selected) {
  // Only the select is held back; a deselect still reaches the base class.
  if (selected && faults_ && faults_->Has(Fault::kSflashAbsent)) return;
  SpiMemory::Select(selected);
}

uint8_t SerialFlash::Extra(uint8_t command, int index, uint8_t mosi) {
  switch (command) {
    case kRdid:
      // Index 0 is the command byte; 1 to 3 give 0x20, 0x20, 0x17, high byte first.
      if (index >= 1 && index <= 3) return static_cast<uint8_t>(kId >> (8 * (3 - index)));
      return index == 0 ? 0xFF : 0x00;
    case kSectorErase:
      if (index == 0) erase_address_ = 0;
      if (index >= 1 && index <= 3) erase_address_ = erase_address_ << 8 | mosi;
      return 0xFF;
    default: return 0xFF;
  }
}

// `bytes` includes the command, so a sector erase needs exactly 4 and a bulk erase 1; other
// lengths change nothing.
void SerialFlash::ExtraEnd(uint8_t command, int bytes) {
  if (!WriteEnabled()) return;
  auto& mem = Contents();
  if (command == kSectorErase && bytes == 4) {
    // Wraps the address into the chip, then rounds down to its sector: 0x812345 becomes 0x012345,
    // then 0x010000.
    const uint32_t start = (erase_address_ % kSpec.size) & ~(kSectorSize - 1);
    if (Protected(start)) return;
    std::fill(mem.begin() + start, mem.begin() + start + kSectorSize, 0xFF);
    StartBusy(kSectorEraseTime);
    ClearWel();
  } else if (command == kBulkErase && bytes == 1) {
    if ((Status() & 0x1C) != 0) return;  // any protected area refuses the bulk erase
    std::fill(mem.begin(), mem.end(), 0xFF);
    StartBusy(kBulkEraseTime);
    ClearWel();
  }
}

}  // namespace board
