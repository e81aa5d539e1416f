// An ARM image for the MDR1986VE1T: the flash contents of an ELF program,
// checked against the chip's memory map, and its symbols. What RAM holds
// at start is the start-up code's business (.data copied from flash).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "elf_symbols.h"

namespace board {

// The memory map of the linker script (chip/target/mdr1986ve1t.ld).
struct ArmMemoryMap {
  static constexpr uint32_t kFlashBase = 0x08000000;
  static constexpr uint32_t kFlashSize = 128 * 1024;
  static constexpr uint32_t kRamBase = 0x20000000;
  static constexpr uint32_t kRamSize = 32 * 1024;
  static constexpr bool InFlash(uint32_t addr, uint32_t size = 1) {
    return addr - kFlashBase < kFlashSize && size <= kFlashSize - (addr - kFlashBase);
  }
  static constexpr bool InRam(uint32_t addr, uint32_t size = 1) {
    return addr - kRamBase < kRamSize && size <= kRamSize - (addr - kRamBase);
  }
};

// NAME.elf of the ARM build: in the first of the folders BOARDSIM_ARM_DIR
// names (separated by ':') that holds it, else in the ARM build's bin folder
// this build was configured with; the path in the first folder when none has it.
std::string ArmImagePath(const std::string& name);

class ArmImage {
 public:
  // nullptr and one line saying what is wrong: not an ARM image, not 32-bit
  // little-endian, outside the memory map, or no vector table at the flash base.
  static std::unique_ptr<ArmImage> Load(const std::string& path, std::string& error);

  const std::string& Path() const { return path_; }
  // kFlashSize bytes; erased flash (0xFF) where the image puts nothing.
  const std::vector<uint8_t>& Flash() const { return flash_; }
  const ElfSymbols& Symbols() const { return *symbols_; }

 private:
  ArmImage() = default;
  std::string path_;
  std::vector<uint8_t> flash_;
  std::unique_ptr<ElfSymbols> symbols_;
};

}  // namespace board
