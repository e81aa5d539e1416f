// Program-memory controller: wait states and the programming registers. It
// reports a firmware error when the CPU clock runs faster than the set wait
// states allow (25 MHz per wait state). Not modelled: programming and
// erasing the flash.
#pragma once
#include <functional>

#include "core/access_log.h"
#include "core/device.h"

namespace board {

class FlashCtrl : public Device {
 public:
  static constexpr uint64_t kHzPerWaitState = 25'000'000;
  FlashCtrl(AccessLog& log, std::function<uint64_t()> hclk) : log_(log), hclk_(std::move(hclk)) {}
  std::string Name() const override { return "EEPROM"; }
  uint32_t Read(uint32_t offset, unsigned size) override;
  void Write(uint32_t offset, uint32_t value, unsigned size) override;
  void Reset() override { cmd_ = adr_ = di_ = key_ = 0; }
  // Checks the wait states against the current CPU clock.
  void ClockChanged() override;
  unsigned WaitStates() const { return (cmd_ >> 3) & 7u; }

 private:
  AccessLog& log_;
  std::function<uint64_t()> hclk_;
  uint32_t cmd_ = 0, adr_ = 0, di_ = 0, key_ = 0;
};

}  // namespace board
