// M25P64 serial flash, 8 MiB in 128 sectors of 64 KiB: RDID 20 20 17, page
// program within a 256-byte page (bits only cleared, 1.4 ms), sector erase
// 0xD8 (1 s) and bulk erase 0xC7 (68 s) with WIP, BP2..0, fast read, deep
// power-down; with the `sflash-absent` fault no chip answers (MISO floats
// high). Not modelled: the W pin, the electronic signature of 0xAB.
#pragma once
#include "core/faults.h"
#include "models/spi_memory.h"

namespace board {

class SerialFlash : public SpiMemory {
 public:
  static constexpr uint32_t kId = 0x202017;
  static constexpr uint32_t kSectorSize = 64 * 1024;
  static constexpr SimTime kPageTime = Micros(1400), kSectorEraseTime = Seconds(1), kBulkEraseTime = Seconds(68);
  // faults: null for a chip that is always fitted.
  explicit SerialFlash(Clock& clock, const FaultSet* faults = nullptr);
  void Select(bool selected) override;

 protected:
  uint8_t Extra(uint8_t command, int index, uint8_t mosi) override;
  void ExtraEnd(uint8_t command, int bytes) override;

 private:
  uint32_t erase_address_ = 0;
  const FaultSet* faults_;
};

}  // namespace board
