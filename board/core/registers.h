// A block's registers declared once: offset, name, reset value, writable
// bits and access kind. Reads and writes go through the table; the model
// reacts to what was written and keeps its own updates with Raw().
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "access_log.h"
#include "device.h"

namespace board {

enum class RegAccess {
  kRW,           // writable bits take the value; changing any other bit is a firmware error
  kRO,           // the model's own; any write is a firmware error, unless all its bits are tolerated
  kW1C,          // a 1 in a writable bit clears that bit
  kClearOnRead,  // back to its reset value once read (a conversion result)
  kWriteBack,    // software writes back what it read, changed (a counter it decrements): other bits ignored
  kWO,           // reads give 0
};

struct RegSpec {
  uint32_t offset;
  const char* name;
  uint32_t reset;
  uint32_t writable;
  RegAccess access;
  uint32_t tolerated = 0;  // reserved bits the firmware is known to write: ignored, not logged
};

class RegisterFile {
 public:
  RegisterFile(std::string block, std::span<const RegSpec> specs, AccessLog& log);

  void Reset();
  // An unknown offset is a firmware error and reads 0.
  uint32_t Read(uint32_t offset);
  // The register written, or nullptr (unknown offset, logged).
  const RegSpec* Write(uint32_t offset, uint32_t value);
  // The value the model keeps; the reference stays valid for the table's life.
  uint32_t& Raw(uint32_t offset) {
    const size_t i = IndexOf(offset);
    if (i == specs_.size()) NoRegister(offset);
    return values_[i];
  }
  uint32_t Raw(uint32_t offset) const { return const_cast<RegisterFile*>(this)->Raw(offset); }
  const RegSpec* Find(uint32_t offset) const;
  // The table's names, for Device::RegisterNames.
  std::vector<RegisterName> Names() const;

 private:
  size_t IndexOf(uint32_t offset) const {
    if (offset % 4 != 0 || offset / 4 >= slot_.size() || slot_[offset / 4] < 0) return specs_.size();
    return static_cast<size_t>(slot_[offset / 4]);
  }
  [[noreturn]] void NoRegister(uint32_t offset) const;
  std::string block_;
  std::span<const RegSpec> specs_;
  AccessLog& log_;
  std::vector<uint32_t> values_;
  std::vector<int> slot_;  // offset / 4 -> index in specs_, -1 when none
};

}  // namespace board
