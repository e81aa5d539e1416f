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

std::optional<bool> Port::ChipOutput(int pin) const {
  const uint32_t bit = 1u << pin;
  if (!(analog_ & bit)) return std::nullopt;
  if (Func(pin) != 0) return function_[pin];
  if (!(oe_ & bit) || !((pwr_ >> (2 * pin)) & 3u)) return std::nullopt;
  const bool high = latch_ & bit;
  if (high && (pd_ & bit)) return std::nullopt;  // open drain lets go
  return high;
}

void Port::Recompute() {
  // The chip's outputs onto the nets first; their listeners bring the levels up to date.
  for (int pin = 0; pin < kPins; pin++)
    if (nets_[pin].net) nets_[pin].net->Set(nets_[pin].chip, ChipOutput(pin));
  UpdateLevels();
}

void Port::UpdateLevels() {
  uint32_t levels = 0;
  for (int pin = 0; pin < kPins; pin++) {
    const uint32_t bit = 1u << pin;
    const bool digital = analog_ & bit;
    bool level;
    if (const Net* net = nets_[pin].net) {
      if (net->Driven() || net->PullUp() || !digital)
        level = net->Level();
      else
        level = (pull_ & (bit << 16)) != 0;  // a floating net: the pin's own pull-up or pull-down
    } else if (const std::optional<bool> chip = ChipOutput(pin)) {
      level = *chip;
    } else if (!digital) {
      level = external_[pin].value_or(false);
    } else if (external_[pin]) {
      level = *external_[pin];
    } else {
      level = (pull_ & (bit << 16)) != 0;  // pull-up; pull-down or floating read low
    }
    if (level) levels |= bit;
  }
  const uint32_t changed = levels ^ levels_;
  levels_ = levels;
  for (int pin = 0; pin < kPins; pin++)
    if (changed & (1u << pin))
      for (auto& cb : listeners_[pin]) cb(Level(pin));
}

void Port::Attach(int pin, Net& net) {
  const std::string name = std::string("P") + letter_ + std::to_string(pin);
  nets_[pin] = {&net, net.AddDriver(name), net.AddDriver(name + " outside")};
  net.OnChange([this](bool) { UpdateLevels(); });
  Recompute();
}

void Port::Drive(int pin, std::optional<bool> level) {
  if (const NetPin& n = nets_[pin]; n.net) {
    n.net->Drive(n.outside, level == false);
    return;
  }
  external_[pin] = level;
  Recompute();
}

void Port::DriveFunction(int pin, std::optional<bool> level) {
  function_[pin] = level;
  Recompute();
}

uint32_t Port::Read(uint32_t offset, unsigned size) {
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
