// A register block on the bus: state, register read/write, chip reset.
// The bus has already checked the access's width and that the block is enabled.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "part.h"

namespace board {

// A register by name, for traces and the monitor; one whose read changes the
// block (a FIFO pop, a clear-on-read flag) or is refused (write-only) is
// marked, so a debugger leaves it alone.
struct RegisterName {
  uint32_t offset;
  const char* name;
  bool read_changes = false;
};

class Device : public Part {
 public:
  virtual std::string Name() const = 0;
  std::string PartName() const override { return Name(); }
  // offset is relative to the block's base; size is 1, 2 or 4 bytes.
  virtual uint32_t Read(uint32_t offset, unsigned size) = 0;
  virtual void Write(uint32_t offset, uint32_t value, unsigned size) = 0;
  // Chip reset (watchdog, reset pin, power-up). Battery-backed parts keep state.
  virtual void Reset() = 0;
  void ChipReset() override { Reset(); }
  // A write that only repeats what keeps the device as it is (a watchdog
  // reload): a program doing nothing else is idle.
  virtual bool IsQuietWrite(uint32_t offset, uint32_t value) const { return false; }
  // The block's registers by name (empty: offsets only).
  virtual std::vector<RegisterName> RegisterNames() const { return {}; }
  // A write that only masks or unmasks interrupt lines (around a critical
  // section): it changes no part, so it counts neither way for idleness.
  // By the offset alone: an engine may remember the answer by address.
  virtual bool IsMaskWrite(uint32_t offset) const { return false; }
};

}  // namespace board
