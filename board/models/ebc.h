// External bus controller: the bus mode (ROM, RAM, NAND), strobe polarity,
// byte order, wait states and NAND timings, and in NAND mode the window at
// 0x77000000 whose byte accesses become the chip's bus cycles. A write to a
// command-phase address (bit 19 clear) latches the start command (bits
// 10..3) and then the byte as an address cycle; further writes to the same
// address give the remaining address cycles (bits 23..21 count them), after
// the last of which the end command (bits 18..11) follows when bit 20 is
// set. A data-phase access (bit 19 set) is one data cycle, followed by the
// end command when bit 20 is set. CONTROL bit 7 reads the chip's R/B line.
// Not modelled: ROM and RAM modes, bus timing (accesses take no extra
// time), the chip-select bit of the data phase.
#pragma once
#include <cstdint>

#include "core/access_log.h"
#include "core/device.h"
#include "core/registers.h"
#include "nand_flash.h"

namespace board {

class Ebc : public Device {
 public:
  static constexpr uint32_t kNandBase = 0x77000000, kNandSize = 0x01000000;

  Ebc(NandFlash& chip, AccessLog& log);
  std::string Name() const override { return "EBC"; }
  std::vector<RegisterName> RegisterNames() const override { return regs_.Names(); }
  uint32_t Read(uint32_t offset, unsigned size) override;
  void Write(uint32_t offset, uint32_t value, unsigned size) override;
  void Reset() override;

  bool NandMode() const;
  uint32_t NandCycles() const { return regs_.Raw(0x04); }
  // The NAND window as a bus region (map it with byte accesses, enabled by NandMode).
  Device& NandWindow() { return window_; }

 private:
  class Window : public Device {
   public:
    explicit Window(Ebc& ebc) : ebc_(ebc) {}
    std::string Name() const override { return "NAND"; }
    uint32_t Read(uint32_t offset, unsigned size) override { return ebc_.WindowRead(offset); }
    void Write(uint32_t offset, uint32_t value, unsigned size) override { ebc_.WindowWrite(offset, value & 0xFF); }
    void Reset() override {}

   private:
    Ebc& ebc_;
  };
  uint8_t WindowRead(uint32_t offset);
  void WindowWrite(uint32_t offset, uint8_t byte);

  NandFlash& chip_;
  AccessLog& log_;
  RegisterFile regs_;
  Window window_{*this};
  bool in_phase_ = false;  // a command phase waits for more address cycles
  uint32_t phase_offset_ = 0;
  unsigned cycles_left_ = 0;
};

}  // namespace board
