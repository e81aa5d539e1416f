#include "port.h"

#include "core/bus.h"

namespace board {

namespace {
enum : uint32_t {
  kRxtx = 0x00, kOe = 0x04, kFunc = 0x08, kAnalog = 0x0C, kPull = 0x10, kPd = 0x14, kPwr = 0x18, kGfen = 0x1C,
  kSettx = 0x20, kClrtx = 0x24, kRdtx = 0x28
};
constexpr uint32_t kPins16 = 0xFFFFu, kAll = 0xFFFFFFFFu;
// RXTX holds the output latch; a read of it gives the pins' levels.
constexpr RegSpec kRegs[] = {
    {kRxtx, "RXTX", 0, kPins16, RegAccess::kRW},
    {kOe, "OE", 0, kPins16, RegAccess::kRW},
    {kFunc, "FUNC", 0, kAll, RegAccess::kRW},      // 2 bits a pin
    {kAnalog, "ANALOG", 0, kPins16, RegAccess::kRW},  // 1: digital
    {kPull, "PULL", 0, kAll, RegAccess::kRW},      // pull-downs low half, pull-ups high half
    {kPd, "PD", 0, kAll, RegAccess::kRW},          // open drain low half, input Schmitt high half
    {kPwr, "PWR", 0, kAll, RegAccess::kRW},        // 2 bits a pin: driver off / speed
    {kGfen, "GFEN", 0, kPins16, RegAccess::kRW},
    {kSettx, "SETTX", 0, kPins16, RegAccess::kWO},
    {kClrtx, "CLRTX", 0, kPins16, RegAccess::kWO},
    {kRdtx, "RDTX", 0, 0, RegAccess::kRO},
};
}  // namespace

Port::Port(char letter, AccessLog& log) : letter_(letter), regs_(Name(), kRegs, log) { Reset(); }

void Port::Reset() {
  regs_.Reset();
  Sync();
  function_.fill(std::nullopt);
  Recompute();
}

void Port::Sync() {
  latch_ = regs_.Raw(kRdtx) = regs_.Raw(kRxtx);
  oe_ = regs_.Raw(kOe);
  func_ = regs_.Raw(kFunc);
  analog_ = regs_.Raw(kAnalog);
  pull_ = regs_.Raw(kPull);
  pd_ = regs_.Raw(kPd);
  pwr_ = regs_.Raw(kPwr);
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
  if (offset == kRxtx) return levels_ & analog_;
  return regs_.Read(offset);
}

void Port::Write(uint32_t offset, uint32_t value, unsigned size) {
  if (!regs_.Write(offset, value)) return;
  if (offset == kSettx) regs_.Raw(kRxtx) |= value & kPins16;
  if (offset == kClrtx) regs_.Raw(kRxtx) &= ~value & kPins16;
  if (offset == kRdtx) return;
  Sync();
  Recompute();
}

}  // namespace board
