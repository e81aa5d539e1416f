// Everspin MR25H40 MRAM, 512 KiB, 3-byte addresses: writes take effect at
// once (no write cycle, WIP never set), WEL stays set until WRDI, fast read,
// sleep and wake. Not modelled: the WP pin.
#pragma once
#include "models/spi_memory.h"

namespace board {

class Mram : public SpiMemory {
 public:
  explicit Mram(Clock& clock);
};

}  // namespace board
