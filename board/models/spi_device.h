// A part on an SPI bus: told when its chip select goes active or inactive,
// exchanges one byte per 8 clocks while selected (full duplex: the byte it
// returns is what it shifts out on MISO while the master's byte comes in).
// Not modelled: clock edges bit by bit; a part sees whole bytes.
#pragma once
#include <cstdint>

namespace board {

class SpiDevice {
 public:
  virtual ~SpiDevice() = default;
  virtual void Select(bool selected) = 0;
  // Called only while selected. `mode` is the SPI mode (CPOL << 1 | CPHA)
  // the master used, for parts that answer only in some modes.
  virtual uint8_t Transfer(uint8_t mosi, unsigned mode) = 0;
};

}  // namespace board
