/*
 * Turns a physical address and an access size into a call on the mapped device. Read and Write
 * both go through Lookup, which takes a remembered Route or has FillRoute scan the regions, then
 * checks enable, width and alignment; a failed check ends in Refuse, which logs it. Routes hold
 * copies of region data and pointers into regions_, so Map and Watch must forget them after a
 * change. Clock registers are not copied: they are read through pointers at the access.
 */
#include "bus.h"

#include <algorithm>
#include <cstdio>

namespace board {

std::string Hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", v);
  return buf;
}

std::string WidthNames(uint8_t widths) {
  std::string s;
  // Joins the set bits in rising order: 5 (kW8 | kW32) gives "8/32-bit", and 0 gives "no-bit".
  for (const auto& [bit, name] : {std::pair{kW8, "8"}, std::pair{kW16, "16"}, std::pair{kW32, "32"}})
    if (widths & bit) s += (s.empty() ? "" : "/") + std::string(name);
  return (s.empty() ? "no" : s) + "-bit";
}

namespace Enable {
RegionEnable PerClock(unsigned bit) {
  RegionEnable e;
  e.per_clock_bit = static_cast<int>(bit);
  e.what = "its clock (PER_CLOCK bit " + std::to_string(bit) + ") is on";
  return e;
}

RegionEnable PerClockAnd(unsigned bit, RegionEnable condition) {
  condition.per_clock_bit = static_cast<int>(bit);
  return condition;
}

RegionEnable ClockBit(const uint32_t& value, const std::string& reg, unsigned bit) {
  RegionEnable e;
  e.clock_reg = &value;
  e.clock_bit = bit;
  e.what = "its clock (" + reg + " bit " + std::to_string(bit) + ") is on";
  return e;
}

RegionEnable When(std::function<bool()> pred, std::string what) {
  RegionEnable e;
  e.holds = std::move(pred);
  e.what = std::move(what);
  return e;
}
}  // namespace Enable

void Bus::Map(uint32_t base, uint32_t size, Device& device, MapPolicy policy) {
  regions_.push_back(Region{base, size, &device, std::move(policy)});
  maps_++;
  ForgetRoutes();  // the vector may have moved; an address may be mapped now
}

const Bus::Route* Bus::FillRoute(uint32_t addr) {
  for (const Region& r : regions_) {
    // Unsigned wrap makes one comparison enough: with base 0x1000 and size 0x400, address 0x0FFC
    // gives offset 0xFFFFFFFC, far past the size. Where regions overlap, the one mapped first
    // wins.
    const uint32_t offset = addr - r.base;
    if (offset >= r.size) continue;
    uint8_t widths = r.policy.widths;
    // The last rule that covers the offset decides; an offset below a rule wraps in the same way
    // and misses it.
    for (const WidthRule& rule : r.policy.rules)
      if (offset - rule.offset < rule.size) widths = rule.widths;
    const RegionEnable& e = r.policy.enable;
    Route& slot = routes_[RouteSlot(addr)];
    // Overwrites whatever address held the slot. A mask of 0 means no such gate, and holds only
    // records that a condition exists; Enabled calls it at each access.
    slot = Route{addr,
                 offset,
                 r.device,
                 &r,
                 e.clock_reg,
                 e.per_clock_bit >= 0 ? 1u << e.per_clock_bit : 0u,
                 e.clock_reg ? 1u << e.clock_bit : 0u,
                 widths,
                 static_cast<bool>(e.holds),
                 r.traced};
    return &slot;
  }
  return nullptr;
}

Device* Bus::Find(uint32_t addr, uint32_t* offset) {
  const Route* route = RouteOf(addr);
  if (route && offset) *offset = route->offset;
  return route ? route->device : nullptr;
}

std::string Bus::Disabled(const Region& r) const {
  const RegionEnable& e = r.policy.enable;
  // The gate is tested first, as in Enabled, so a region with two conditions names the one that
  // failed. Without a gate source the gate counts as on.
  if (e.per_clock_bit >= 0 && per_clock_ && !(*per_clock_ & (1u << e.per_clock_bit)))
    return "while its clock (PER_CLOCK bit " + std::to_string(e.per_clock_bit) + ") is off";
  // "its clock (...) is on" reads as "while its clock (...) is off"; other conditions as they stand.
  const std::string on = " is on";
  const std::string& what = e.what;
  // rfind limited to position 0 is a prefix test. "the external bus is in NAND mode" fails it and
  // gives "while not enabled (needs: the external bus is in NAND mode)".
  if (what.rfind("its clock", 0) == 0 && what.size() > on.size() &&
      what.compare(what.size() - on.size(), on.size(), on) == 0)
    return "while " + what.substr(0, what.size() - on.size()) + " is off";
  return "while not enabled (needs: " + what + ")";
}

void Bus::Refuse(Refusal why, uint32_t addr, unsigned size, bool write, const Route* route) {
  const char* verb = write ? "write to " : "read of ";
  switch (why) {
    case Refusal::kUnmapped:
      log_.Report(AccessIssue::FirmwareError, std::string(verb) + "unmapped address " + Hex(addr));
      return;
    case Refusal::kDisabled:
      log_.Report(AccessIssue::FirmwareError, std::string(verb) + route->device->Name() + " " + Disabled(*route->region));
      return;
    case Refusal::kWidth:
      log_.Report(AccessIssue::FirmwareError, std::to_string(8 * size) + "-bit " + verb + route->device->Name() +
                                                  " at offset " + Hex(route->offset) + " (it takes " +
                                                  WidthNames(route->widths) + " accesses)");
      return;
    case Refusal::kUnaligned:
      log_.Report(AccessIssue::FirmwareError, "unaligned " + std::to_string(size) + "-byte access at " + Hex(addr));
      return;
  }
}

// The first failed check decides the message, and only that one is logged: a 16-bit read at 0x1001
// in an enabled region that takes 8-bit accesses only is reported for its width, not its
// alignment. The null test must stay first because the later checks read the route.
inline const Bus::Route* Bus::Lookup(uint32_t addr, unsigned size, bool write) {
  const Route* route = RouteOf(addr);
  Refusal why;
  if (!route)
    why = Refusal::kUnmapped;
  else if (!Enabled(*route))
    why = Refusal::kDisabled;
  else if (!(route->widths & (size == 1 ? kW8 : size == 2 ? kW16 : kW32)))
    why = Refusal::kWidth;
  // (A power of two in practice: no division on every access.)
  else if ((size & (size - 1)) == 0 ? (addr & (size - 1)) != 0 : addr % size != 0)
    why = Refusal::kUnaligned;
  else
    return route;
  Refuse(why, addr, size, write, route);
  return nullptr;
}

uint32_t Bus::Read(uint32_t addr, unsigned size) {
  const Route* r = Lookup(addr, size, false);
  if (!r) return 0;
  const uint32_t v = r->device->Read(r->offset, size);
  if (r->traced) TraceAccess(*r->region, addr, v, size, false);
  return v;
}

void Bus::Write(uint32_t addr, uint32_t value, unsigned size) {
  const Route* r = Lookup(addr, size, true);
  if (!r) return;
  r->device->Write(r->offset, value, size);
  if (r->traced) TraceAccess(*r->region, addr, value, size, true);
}

std::vector<Device*> Bus::Devices() const {
  std::vector<Device*> devices;
  for (const Region& r : regions_)
    if (std::find(devices.begin(), devices.end(), r.device) == devices.end()) devices.push_back(r.device);
  return devices;
}

void Bus::Watch(const Device& device, bool on) {
  // The flag stays false without a tracer, which lets TraceAccess use trace_ unchecked. A region
  // mapped later starts untraced.
  for (Region& r : regions_)
    if (r.device == &device) r.traced = on && trace_;
  ForgetRoutes();
}

std::string RegisterLabel(const Device& device, uint32_t offset) {
  for (const RegisterName& n : device.RegisterNames())
    if (n.offset == offset) return n.name;
  char buf[16];
  std::snprintf(buf, sizeof buf, "+0x%02X", offset);
  return buf;
}

void Bus::TraceAccess(const Region& r, uint32_t addr, uint32_t value, unsigned size, bool write) {
  char v[16];
  // The digits follow the access size: a value of 5 prints as 0x05, 0x0005 or 0x00000005.
  std::snprintf(v, sizeof v, size == 1 ? "0x%02X" : size == 2 ? "0x%04X" : "0x%08X", value);
  trace_->Emit(r.device->Name(), std::string(write ? "write " : "read ") + RegisterLabel(*r.device, addr - r.base) +
                                     (write ? " <- " : " -> ") + v + " (" + Hex(addr) + ")");
}

}  // namespace board
