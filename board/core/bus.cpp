#include "bus.h"

#include <cstdio>

namespace board {

std::string Hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", v);
  return buf;
}

void Bus::Map(uint32_t base, uint32_t size, Device& device, int gate) {
  regions_.push_back(Region{base, size, &device, gate});
}

const Bus::Region* Bus::RegionOf(uint32_t addr) {
  // Programs poll one block for a while: try the last one first (regions never overlap).
  if (last_ < regions_.size() && addr - regions_[last_].base < regions_[last_].size) return &regions_[last_];
  for (size_t i = 0; i < regions_.size(); i++)
    if (addr - regions_[i].base < regions_[i].size) {
      last_ = i;
      return &regions_[i];
    }
  return nullptr;
}

Device* Bus::Find(uint32_t addr, uint32_t* offset) {
  const Region* r = RegionOf(addr);
  if (r && offset) *offset = addr - r->base;
  return r ? r->device : nullptr;
}

const Bus::Region* Bus::Lookup(uint32_t addr, unsigned size, bool write) {
  if (const Region* found = RegionOf(addr)) {
    const Region& r = *found;
    if (r.gate >= 0 && per_clock_ && !(per_clock_() & (1u << r.gate))) {
      log_.Report(AccessIssue::FirmwareError, std::string(write ? "write to " : "read of ") + r.device->Name() +
                                                  " while its clock (PER_CLOCK bit " + std::to_string(r.gate) +
                                                  ") is off");
      return nullptr;
    }
    if (addr % size != 0) {
      log_.Report(AccessIssue::FirmwareError, "unaligned " + std::to_string(size) + "-byte access at " + Hex(addr));
      return nullptr;
    }
    return &r;
  }
  log_.Report(AccessIssue::FirmwareError,
              std::string(write ? "write to " : "read of ") + "unmapped address " + Hex(addr));
  return nullptr;
}

uint32_t Bus::Read(uint32_t addr, unsigned size) {
  const Region* r = Lookup(addr, size, false);
  return r ? r->device->Read(addr - r->base, size) : 0;
}

void Bus::Write(uint32_t addr, uint32_t value, unsigned size) {
  const Region* r = Lookup(addr, size, true);
  if (r) r->device->Write(addr - r->base, value, size);
}

}  // namespace board
