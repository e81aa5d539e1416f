#include "port.h"

#include "core/bus.h"

namespace board {

namespace {
enum : uint32_t {
  kRxtx = 0x00, kOe = 0x04, kFunc = 0x08, kAnalog = 0x0C, kPull = 0x10, kPd = 0x14, kPwr = 0x18, kGfen = 0x1C,
  kSettx = 0x20, kClrtx = 0x24, kRdtx = 0x28
};
}

Port::Port(char letter, AccessLog& log) : letter_(letter), log_(log) { Reset(); }

void Port::Reset() {
  latch_ = oe_ = func_ = analog_ = pull_ = pd_ = pwr_ = gfen_ = 0;
  function_.fill(std::nullopt);
  Recompute();
}

bool Port::IsOutput(int pin) const {
  const uint32_t bit = 1u << pin;
  const bool digital = analog_ & bit;
  const uint32_t func = Func(pin);
  if (!digital) return false;
  if (func == 0) return (oe_ & bit) && ((pwr_ >> (2 * pin)) & 3u);
  return function_[pin].has_value();
}

void Port::Recompute() {
  uint32_t levels = 0;
  for (int pin = 0; pin < kPins; pin++) {
    const uint32_t bit = 1u << pin;
    const bool digital = analog_ & bit;
    std::optional<bool> chip;
    if (digital) {
      if (Func(pin) == 0) {
        if ((oe_ & bit) && ((pwr_ >> (2 * pin)) & 3u)) {
          const bool high = latch_ & bit;
          const bool open_drain = pd_ & bit;
          if (!(open_drain && high)) chip = high;
        }
      } else {
        chip = function_[pin];
      }
    }
    bool level;
    if (chip)
      level = *chip;
    else if (external_[pin])
      level = *external_[pin];
    else if (pull_ & (bit << 16))
      level = true;
    else
      level = false;  // pull-down or floating
    if (!digital) level = external_[pin].value_or(false);
    if (level) levels |= bit;
  }
  const uint32_t changed = levels ^ levels_;
  levels_ = levels;
  for (int pin = 0; pin < kPins; pin++)
    if (changed & (1u << pin))
      for (auto& cb : listeners_[pin]) cb(Level(pin));
}

void Port::Drive(int pin, std::optional<bool> level) {
  external_[pin] = level;
  Recompute();
}

void Port::DriveFunction(int pin, std::optional<bool> level) {
  function_[pin] = level;
  Recompute();
}

uint32_t Port::Read(uint32_t offset, unsigned size) {
  if (size != 4) log_.Report(AccessIssue::FirmwareError, Name() + " read with " + std::to_string(size) + "-byte access");
  switch (offset) {
    case kRxtx: return levels_ & analog_;
    case kOe: return oe_;
    case kFunc: return func_;
    case kAnalog: return analog_;
    case kPull: return pull_;
    case kPd: return pd_;
    case kPwr: return pwr_;
    case kGfen: return gfen_;
    case kRdtx: return latch_;
    case kSettx:
    case kClrtx: return 0;
    default:
      log_.Report(AccessIssue::FirmwareError, Name() + " read at reserved offset " + Hex(offset));
      return 0;
  }
}

void Port::Write(uint32_t offset, uint32_t value, unsigned size) {
  if (size != 4) log_.Report(AccessIssue::FirmwareError, Name() + " write with " + std::to_string(size) + "-byte access");
  switch (offset) {
    case kRxtx: latch_ = value & 0xFFFFu; break;
    case kOe: oe_ = value & 0xFFFFu; break;
    case kFunc: func_ = value; break;
    case kAnalog: analog_ = value & 0xFFFFu; break;
    case kPull: pull_ = value; break;
    case kPd: pd_ = value; break;
    case kPwr: pwr_ = value; break;
    case kGfen: gfen_ = value & 0xFFFFu; break;
    case kSettx: latch_ |= value & 0xFFFFu; break;
    case kClrtx: latch_ &= ~value & 0xFFFFu; break;
    case kRdtx: log_.Report(AccessIssue::FirmwareError, "write to read-only " + Name() + " RDTX"); return;
    default: log_.Report(AccessIssue::FirmwareError, Name() + " write at reserved offset " + Hex(offset)); return;
  }
  Recompute();
}

}  // namespace board
