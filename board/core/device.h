// A register block on the bus: state, register read/write, chip reset.
#pragma once
#include <cstdint>
#include <string>

namespace board {

class Device {
 public:
  virtual ~Device() = default;
  virtual std::string Name() const = 0;
  // offset is relative to the block's base; size is 1, 2 or 4 bytes.
  virtual uint32_t Read(uint32_t offset, unsigned size) = 0;
  virtual void Write(uint32_t offset, uint32_t value, unsigned size) = 0;
  // Chip reset (watchdog, reset pin, power-up). Battery-backed parts keep state.
  virtual void Reset() = 0;
  // A write that only repeats what keeps the device as it is (a watchdog
  // reload): a program doing nothing else is idle.
  virtual bool IsQuietWrite(uint32_t offset, uint32_t value) const { return false; }
};

}  // namespace board
