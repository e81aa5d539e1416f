/*
 * Turns a fixed table of register specs into storage with each register's access rule applied. The
 * constructor builds a lookup from word offset to table index, and reads, writes and the model's
 * own access resolve offsets through it; an offset that finds nothing gives specs_.size(), which
 * has to be tested before indexing. A firmware mistake goes to the access log and the run
 * continues, while a bad table or a wrong offset from the model throws.
 */
#include "registers.h"

#include <stdexcept>

#include "bus.h"

namespace board {

RegisterFile::RegisterFile(std::string block, std::span<const RegSpec> specs, AccessLog& log)
    : block_(std::move(block)), specs_(specs), log_(log), values_(specs.size()) {
  uint32_t top = 0;
  for (const RegSpec& s : specs_) top = std::max(top, s.offset / 4 + 1);
  // One slot per word up to the highest offset: a last register at 0x10 gives five slots, and gaps
  // stay -1.
  slot_.assign(top, -1);
  for (size_t i = 0; i < specs_.size(); i++) {
    if (specs_[i].offset % 4 != 0 || slot_[specs_[i].offset / 4] != -1)
      throw std::logic_error(block_ + " register table: bad or repeated offset " + Hex(specs_[i].offset));
    slot_[specs_[i].offset / 4] = static_cast<int>(i);
  }
  Reset();
}

void RegisterFile::Reset() {
  for (size_t i = 0; i < specs_.size(); i++) values_[i] = specs_[i].reset;
}

const RegSpec* RegisterFile::Find(uint32_t offset) const {
  const size_t i = IndexOf(offset);
  return i < specs_.size() ? &specs_[i] : nullptr;
}

void RegisterFile::NoRegister(uint32_t offset) const {
  throw std::logic_error(block_ + " has no register at " + Hex(offset));
}

uint32_t RegisterFile::Read(uint32_t offset) {
  const size_t i = IndexOf(offset);
  if (i == specs_.size()) {
    log_.Report(AccessIssue::FirmwareError, block_ + " read at reserved offset " + Hex(offset));
    return 0;
  }
  const RegSpec& s = specs_[i];
  if (s.access == RegAccess::kWO) return 0;
  const uint32_t v = values_[i];
  if (s.access == RegAccess::kClearOnRead) values_[i] = s.reset;
  return v;
}

const RegSpec* RegisterFile::Write(uint32_t offset, uint32_t value) {
  const size_t i = IndexOf(offset);
  if (i == specs_.size()) {
    log_.Report(AccessIssue::FirmwareError, block_ + " write at reserved offset " + Hex(offset));
    return nullptr;
  }
  const RegSpec& s = specs_[i];
  uint32_t& v = values_[i];
  // With writable 0x0F and tolerated 0xF0, a written bit 4 is dropped silently, while a change to
  // bit 8 is reported.
  const uint32_t fixed = ~s.writable & ~s.tolerated;
  uint32_t bad = 0;
  switch (s.access) {
    case RegAccess::kRO:
      // Any write, unless the table tolerates the bits written.
      if (!s.tolerated || (value & ~s.tolerated)) {
        log_.Report(AccessIssue::FirmwareError, "write to read-only " + block_ + " " + s.name);
      }
      return &s;
    case RegAccess::kW1C:
      bad = value & fixed;
      v &= ~(value & s.writable);
      break;
    case RegAccess::kWriteBack: v = (v & ~s.writable) | (value & s.writable); break;
    case RegAccess::kRW:
    case RegAccess::kClearOnRead:
    case RegAccess::kWO:
      // Compared with the stored value, so writing read-only bits back unchanged is not an error.
      bad = (value ^ v) & fixed;
      v = (v & ~s.writable) | (value & s.writable);
      break;
  }
  if (bad) log_.Report(AccessIssue::FirmwareError, "write to read-only bits " + Hex(bad) + " of " + block_ + " " + s.name);
  return &s;
}

std::vector<RegisterName> RegisterFile::Names() const {
  std::vector<RegisterName> names;
  for (const RegSpec& s : specs_) names.push_back({s.offset, s.name, s.access == RegAccess::kClearOnRead});
  return names;
}

}  // namespace board
