/*
 * Adds the identification page and its permanent lock to the SPI memory that SpiMemory models.
 * Extra takes the bytes of commands 0x83 and 0x82 one at a time and only collects what a write
 * would change. ExtraEnd then applies it as a whole when the command ends.
 */
#include "models/m95m02.h"

namespace board {

namespace {
constexpr SpiMemorySpec kSpec = {"M95M02", "m95m02", 256 * 1024, 3, 0xFF, 256, true, false, M95m02::kWriteTime, true, 2,
                                 false, false};
constexpr uint8_t kReadId = 0x83, kWriteId = 0x82;
constexpr uint32_t kA10 = 0x400;
}  // namespace

M95m02::M95m02(Clock& clock) : SpiMemory(clock, kSpec) { id_page_.fill(0xFF); }

// Index 0 starts afresh, 1 to 3 shift in the address, high byte first, and from 4 on come data
// bytes, so n = index - 4.
uint8_t M95m02::Extra(uint8_t command, int index, uint8_t mosi) {
  if (command != kReadId && command != kWriteId) return 0xFF;
  if (index == 0) {
    id_address_ = 0;
    latched_.clear();
    lock_request_ = false;
    return 0xFF;
  }
  if (index <= 3) {
    id_address_ = id_address_ << 8 | mosi;
    return 0xFF;
  }
  const int n = index - 4;
  if (command == kReadId) {
    if (id_address_ & kA10) return locked_ ? 0x01 : 0x00;  // lock status in bit 0
    return id_page_[(id_address_ + n) & 0xFF];
  }
  if (id_address_ & kA10) {
    if (n == 0) lock_request_ = mosi & 0x02;
  } else {
    latched_.emplace_back(static_cast<uint8_t>((id_address_ + n) & 0xFF), mosi);
  }
  return 0xFF;
}

void M95m02::ExtraEnd(uint8_t command, int bytes) {
  // Five bytes are the command, three address bytes and one data byte; anything shorter changes
  // nothing.
  if (command != kWriteId || bytes < 5 || !WriteEnabled() || locked_) return;
  if (id_address_ & kA10) {
    if (!lock_request_) return;
    locked_ = true;
  } else {
    for (const auto& [at, v] : latched_) id_page_[at] = v;
  }
  latched_.clear();
  StartBusy(kWriteTime);
  ClearWel();
}

std::vector<uint8_t> M95m02::ExtraState() const {
  std::vector<uint8_t> out(id_page_.begin(), id_page_.end());
  out.push_back(locked_ ? 1 : 0);
  return out;
}

bool M95m02::LoadExtraState(const uint8_t* bytes, size_t size) {
  // 256 page bytes, then the lock as 0 or 1.
  if (size != 257 || bytes[256] > 1) return false;
  std::copy(bytes, bytes + 256, id_page_.begin());
  locked_ = bytes[256] == 1;
  return true;
}

}  // namespace board
