// Physical address -> device. Each region states the access widths it
// honours (with exceptions per register) and what enables it: a PER_CLOCK
// gate, a bit of another clock register, or a condition of another model.
// The bus alone refuses a wrong-width or disabled access: it is logged as a
// firmware error, a read gives 0, a write is dropped.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "access_log.h"
#include "device.h"
#include "trace.h"

namespace board {

enum : uint8_t { kW8 = 1, kW16 = 2, kW32 = 4 };

// Registers of a region with widths of their own (Ethernet's 32-bit G_CFG pair).
struct WidthRule {
  uint32_t offset, size;
  uint8_t widths;
};

// What enables a region; no condition: always.
struct RegionEnable {
  int per_clock_bit = -1;              // a gate of PER_CLOCK, read from the bus's gate source
  const uint32_t* clock_reg = nullptr;  // or a bit of another clock register, read where its model keeps it
  unsigned clock_bit = 0;
  std::function<bool()> holds;  // any other condition
  std::string what;             // "its clock (ETH_CLOCK bit 24) is on", "the external bus is in NAND mode"
};

namespace Enable {
RegionEnable PerClock(unsigned bit);
RegionEnable When(std::function<bool()> pred, std::string what);
// A PER_CLOCK gate and another condition, both needed (the NAND window: its
// gate and the external bus in NAND mode); each is named when it fails.
RegionEnable PerClockAnd(unsigned bit, RegionEnable condition);
// A bit of another clock register, named reg; `value` is where the clock
// controller keeps it (it must outlive the bus).
RegionEnable ClockBit(const uint32_t& value, const std::string& reg, unsigned bit);
}  // namespace Enable

struct MapPolicy {
  // MapPolicy{kW16} and friends leave the rest at their defaults (without a
  // missing-initializer warning at each map).
  MapPolicy(uint8_t w = kW8 | kW16 | kW32, std::vector<WidthRule> r = {}, RegionEnable e = {})
      : widths(w), rules(std::move(r)), enable(std::move(e)) {}
  uint8_t widths = kW8 | kW16 | kW32;
  std::vector<WidthRule> rules;
  RegionEnable enable;
};

class Bus {
 public:
  explicit Bus(AccessLog& log) : log_(log) {}
  void Map(uint32_t base, uint32_t size, Device& device, MapPolicy policy = {});
  // Where PER_CLOCK gates are read from (the clock controller).
  // It must outlive the bus; read at every access of a gated region.
  void SetGateSource(const uint32_t& per_clock) { per_clock_ = &per_clock; }
  // bus:PART traces go here.
  void SetTracer(Tracer& trace) { trace_ = &trace; }
  // The devices mapped, each once, in the order they were mapped.
  std::vector<Device*> Devices() const;
  // Every access of this device's regions traced (bus:PART), or no longer.
  void Watch(const Device& device, bool on);

  uint32_t Read(uint32_t addr, unsigned size);
  void Write(uint32_t addr, uint32_t value, unsigned size);
  // The device mapped at addr and the offset into it, or nullptr.
  Device* Find(uint32_t addr, uint32_t* offset = nullptr);
  // Counts the Map calls: what was found before another one may have changed.
  uint64_t MapCount() const { return maps_; }

 private:
  struct Region {
    uint32_t base;
    uint32_t size;
    Device* device;
    MapPolicy policy;
    bool traced = false;  // bus:PART
  };
  // An address a program used lately, with what an access of it checks, in one place.
  struct Route {
    uint32_t addr = 0;
    uint32_t offset = 0;
    Device* device = nullptr;
    const Region* region = nullptr;  // nullptr: an empty slot
    const uint32_t* clock_reg = nullptr;
    uint32_t per_clock_mask = 0;  // 0: no PER_CLOCK gate
    uint32_t clock_mask = 0;
    uint8_t widths = 0;  // the widths its register takes
    bool holds = false;  // another condition, asked of the region's enable
    bool traced = false;
  };
  const Route* Lookup(uint32_t addr, unsigned size, bool write);
  // An access the bus does not pass on, logged as a firmware error.
  enum class Refusal { kUnmapped, kDisabled, kWidth, kUnaligned };
  [[gnu::cold]] void Refuse(Refusal why, uint32_t addr, unsigned size, bool write, const Route* route);
  // The route of a mapped address, or nullptr.
  const Route* RouteOf(uint32_t addr) {
    const Route& slot = routes_[RouteSlot(addr)];
    return slot.region && slot.addr == addr ? &slot : FillRoute(addr);
  }
  static size_t RouteSlot(uint32_t addr) { return ((addr >> 2) ^ (addr >> 13) ^ (addr >> 22)) % kRoutes; }
  const Route* FillRoute(uint32_t addr);
  void ForgetRoutes() { routes_.fill(Route{}); }
  bool Enabled(const Route& r) const {
    if (r.per_clock_mask && per_clock_ && !(*per_clock_ & r.per_clock_mask)) return false;
    if (r.clock_reg && !(*r.clock_reg & r.clock_mask)) return false;
    return !r.holds || r.region->policy.enable.holds();
  }
  // Why a region is not enabled ("while its clock ... is off").
  std::string Disabled(const Region& r) const;
  AccessLog& log_;
  std::vector<Region> regions_;
  uint64_t maps_ = 0;
  // Programs use few addresses, over and over: their routes are remembered by
  // address (regions are never unmapped; a Map or a Watch forgets them all).
  static constexpr size_t kRoutes = 256;
  std::array<Route, kRoutes> routes_{};
  const uint32_t* per_clock_ = nullptr;
  Tracer* trace_ = nullptr;
  void TraceAccess(const Region& r, uint32_t addr, uint32_t value, unsigned size, bool write);
};

// "DR" for a named register, "+0x1C" for one without a name.
std::string RegisterLabel(const Device& device, uint32_t offset);

std::string Hex(uint32_t v);
// "8/16/32-bit"
std::string WidthNames(uint8_t widths);

}  // namespace board
