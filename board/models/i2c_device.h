// A chip on the I2C bus as the bus decoder sees it: addressed by its 8-bit
// write address, it takes written bytes, hands out bytes to read and hears
// START and STOP. The decoder does the bit timing; a chip only sees bytes.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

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

  // The bus hands bytes over through these; the chip keeps what it took and
  // gave (the last kKept bytes) for tests to compare with the wire.
  struct Heard {
    bool read;  // the chip gave it (else it took it)
    uint8_t byte;
    bool operator==(const Heard&) const = default;
  };
  bool Take(uint8_t byte) {
    Note(false, byte);
    return WriteByte(byte);
  }
  uint8_t Give() {
    const uint8_t byte = ReadByte();
    Note(true, byte);
    return byte;
  }
  std::vector<Heard> TakeHeard() { return std::exchange(heard_, {}); }

 private:
  static constexpr size_t kKept = 4096;
  void Note(bool read, uint8_t byte) {
    if (heard_.size() == kKept) heard_.erase(heard_.begin());
    heard_.push_back({read, byte});
  }
  std::vector<Heard> heard_;
};

}  // namespace board
