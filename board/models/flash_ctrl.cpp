/*
 * Holds the flash controller's registers as plain values and compares the CPU clock with the wait
 * states taken from the command register.
 */
#include "flash_ctrl.h"

#include "core/bus.h"

namespace board {

void FlashCtrl::ClockChanged() {
  const uint64_t hz = hclk_();
  // With 2 wait states the limit is 3 * 25 = 75 MHz, so 80 MHz is reported; 3 wait states allow
  // 100 MHz.
  if (hz > (WaitStates() + 1) * kHzPerWaitState)
    log_.Report(AccessIssue::FirmwareError, "CPU clock of " + std::to_string(hz / 1000000) + " MHz with " +
                                                std::to_string(WaitStates()) + " flash wait states");
}

uint32_t FlashCtrl::Read(uint32_t offset, unsigned size) {
  switch (offset) {
    case 0x00: return cmd_;
    case 0x04: return adr_;
    case 0x08: return di_;
    case 0x0C: return 0xFFFFFFFFu;
    case 0x10: return 0;
    default:
      log_.Report(AccessIssue::FirmwareError, "EEPROM read at reserved offset " + Hex(offset));
      return 0;
  }
}

void FlashCtrl::Write(uint32_t offset, uint32_t value, unsigned size) {
  switch (offset) {
    case 0x00:
      cmd_ = value;
      // Mask 0x38 is the wait-state field, bits 3 to 5. Other bits are reported but still stored.
      if (value & ~0x38u) log_.Report(AccessIssue::NotModelled, "flash programming");
      return;
    case 0x04: adr_ = value; return;
    case 0x08: di_ = value; return;
    case 0x0C: log_.Report(AccessIssue::FirmwareError, "write to read-only EEPROM DO"); return;
    case 0x10: key_ = value; return;
    default: log_.Report(AccessIssue::FirmwareError, "EEPROM write at reserved offset " + Hex(offset));
  }
}

}  // namespace board
