// Cypress FM25V10 F-RAM, 128 KiB with 3-byte addresses (the same frame as
// the board's MRAM and EEPROM): writes take effect at once, WEL drops at the
// end of a write, fast read, sleep/wake, and RDID (0x9F) answering the
// manufacturer code 7F 7F 7F 7F 7F 7F C2 and the device id 24 00.
// Not modelled: the WP pin, the serial-number variant (0xC3).
#pragma once
#include "models/spi_memory.h"

namespace board {

class Fram : public SpiMemory {
 public:
  static constexpr uint8_t kId[9] = {0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0xC2, 0x24, 0x00};
  explicit Fram(Clock& clock);

 protected:
  uint8_t Extra(uint8_t command, int index, uint8_t mosi) override;
};

}  // namespace board
