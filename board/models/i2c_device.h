// A chip on the I2C bus as the bus decoder sees it: addressed by its 8-bit
// write address, it takes written bytes, hands out bytes to read and hears
// START and STOP. The decoder does the bit timing; a chip only sees bytes.
#pragma once
#include <cstdint>

namespace board {

class I2cDevice {
 public:
  virtual ~I2cDevice() = default;
  // Write address (R/W bit 0), e.g. 0xD0 for the DS1339.
  virtual uint8_t Address() const = 0;
  // The chip's address byte arrived after a START or repeated START.
  virtual void Begin(bool read) {}
  // A byte the master wrote; true acknowledges it.
  virtual bool WriteByte(uint8_t byte) = 0;
  // The next byte the master reads.
  virtual uint8_t ReadByte() = 0;
  // A STOP ended the chip's transfer.
  virtual void End() {}
};

}  // namespace board
