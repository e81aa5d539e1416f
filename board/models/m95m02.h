// M95M02 SPI EEPROM, 256 KiB: WREN/WEL, page writes within a 256-byte page
// programmed when the select goes inactive, 10 ms write cycle, status with
// BP1..0, and the 256-byte identification page (0x83/0x82 with A10 = 0) with
// its lock (A10 = 1). Not modelled: the ECC, SRWD with the W pin.
#pragma once
#include <array>

#include "models/spi_memory.h"

namespace board {

class M95m02 : public SpiMemory {
 public:
  static constexpr SimTime kWriteTime = Millis(10);
  explicit M95m02(Clock& clock);
  bool IdLocked() const { return locked_; }
  const std::array<uint8_t, 256>& IdPage() const { return id_page_; }

 protected:
  uint8_t Extra(uint8_t command, int index, uint8_t mosi) override;
  void ExtraEnd(uint8_t command, int bytes) override;
  std::vector<uint8_t> ExtraState() const override;
  bool LoadExtraState(const uint8_t* bytes, size_t size) override;
  size_t ExtraStateSize() const override { return 257; }

 private:
  std::array<uint8_t, 256> id_page_{};
  bool locked_ = false;
  uint32_t id_address_ = 0;
  std::vector<std::pair<uint8_t, uint8_t>> latched_;
  bool lock_request_ = false;
};

}  // namespace board
