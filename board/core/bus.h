// Physical address -> device. A region may name its clock gate (bit of
// PER_CLOCK); accesses while the gate is off are firmware errors.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "access_log.h"
#include "device.h"

namespace board {

class Bus {
 public:
  explicit Bus(AccessLog& log) : log_(log) {}
  void Map(uint32_t base, uint32_t size, Device& device, int gate = -1);
  // Where gates are read from (the clock controller's PER_CLOCK).
  void SetGateSource(std::function<uint32_t()> per_clock) { per_clock_ = std::move(per_clock); }

  uint32_t Read(uint32_t addr, unsigned size);
  void Write(uint32_t addr, uint32_t value, unsigned size);
  // The device mapped at addr and the offset into it, or nullptr.
  Device* Find(uint32_t addr, uint32_t* offset = nullptr);

 private:
  struct Region {
    uint32_t base;
    uint32_t size;
    Device* device;
    int gate;
  };
  const Region* Lookup(uint32_t addr, unsigned size, bool write);
  const Region* RegionOf(uint32_t addr);
  AccessLog& log_;
  std::vector<Region> regions_;
  size_t last_ = 0;  // the region of the last access
  std::function<uint32_t()> per_clock_;
};

std::string Hex(uint32_t v);

}  // namespace board
