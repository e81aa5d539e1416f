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

// Outside drives and net attachments stay, so a pin held by a board part is still held after a
// reset, while peripheral outputs go back to undriven.
void Port::Reset() {
  regs_.Reset();
  Sync();
  function_.fill(std::nullopt);
  Recompute();
}

void Port::Sync() {
  // RDTX gets a copy of the output latch, because a read of RXTX gives pin levels instead.
  latch_ = regs_.Raw(kRdtx) = regs_.Raw(kRxtx);
  oe_ = regs_.Raw(kOe);
  func_ = regs_.Raw(kFunc);
  analog_ = regs_.Raw(kAnalog);
  pull_ = regs_.Raw(kPull);
  pd_ = regs_.Raw(kPd);
  pwr_ = regs_.Raw(kPwr);
  Masks();
}

namespace {
// Bit 2n of a two-bits-a-pin register to bit n (the low 16 pins).
uint32_t EvenBits(uint32_t x) {
  x &= 0x55555555u;
  x = (x | (x >> 1)) & 0x33333333u;
  x = (x | (x >> 2)) & 0x0F0F0F0Fu;
  x = (x | (x >> 4)) & 0x00FF00FFu;
  return (x | (x >> 8)) & 0x0000FFFFu;
}
// The pins whose two-bit field is not 0.
uint32_t NonZeroFields(uint32_t x) { return EvenBits(x | (x >> 1)); }
}  // namespace

void Port::Masks() {
  // A digital pin with a function drives it; else a port output with its driver on.
  const uint32_t digital = analog_ & kPins16;
  const uint32_t func = NonZeroFields(func_);
  func_pins_ = digital & func;
  port_out_ = digital & ~func & oe_ & NonZeroFields(pwr_);
}

bool Port::IsOutput(int pin) const {
  const uint32_t bit = 1u << pin;
  const bool digital = analog_ & bit;
  const uint32_t func = Func(pin);
  if (!digital) return false;
  if (func == 0) return (oe_ & bit) && ((pwr_ >> (2 * pin)) & 3u);
  return function_[pin].has_value();
}

// The result is nullopt when the chip leaves the pin alone. Open drain applies to port outputs
// only; a peripheral's level passes through as it is.
std::optional<bool> Port::ChipOutput(int pin) const {
  const uint32_t bit = 1u << pin;
  if (func_pins_ & bit) return function_[pin];
  if (!(port_out_ & bit)) return std::nullopt;
  const bool high = latch_ & bit;
  if (high && (pd_ & bit)) return std::nullopt;  // open drain lets go
  return high;
}

void Port::Recompute() {
  // The chip's outputs onto the nets first; their listeners bring the levels up to date.
  for (uint32_t m = net_pins_; m; m &= m - 1) {
    const NetPin& n = nets_[__builtin_ctz(m)];
    n.net->Set(n.chip, ChipOutput(__builtin_ctz(m)));
  }
  // Still needed after the nets: a pin without a net has no net listener to bring its level up to
  // date.
  UpdateLevels();
}

void Port::UpdateLevels() {
  // All pins at once: the chip's output where it drives, else what drives from outside, else the pull-up.
  uint32_t func_driven = 0, func_high = 0;
  for (uint32_t m = func_pins_; m; m &= m - 1) {
    const int pin = __builtin_ctz(m);
    if (function_[pin]) {
      func_driven |= 1u << pin;
      if (*function_[pin]) func_high |= 1u << pin;
    }
  }
  // An open-drain pin with latch 1 and PD 1 drops out of chip_driven, so an outside driver or the
  // pull-up decides; with latch 0 it counts as driven low.
  const uint32_t chip_driven = (port_out_ & ~(latch_ & pd_)) | func_driven;
  const uint32_t chip_high = (port_out_ & latch_ & ~pd_) | func_high;
  const uint32_t pull_up = pull_ >> 16;
  const uint32_t digital_level =
      (chip_driven & chip_high) | (~chip_driven & ext_driven_ & ext_high_) | (~chip_driven & ~ext_driven_ & pull_up);
  uint32_t levels = ((analog_ & digital_level) | (~analog_ & ext_driven_ & ext_high_)) & 0xFFFFu;
  for (uint32_t m = net_pins_; m; m &= m - 1) {
    const int pin = __builtin_ctz(m);
    const uint32_t bit = 1u << pin;
    const Net& net = *nets_[pin].net;
    bool level;
    if (net.Driven() || net.PullUp() || !(analog_ & bit))
      level = net.Level();
    else
      level = (pull_up & bit) != 0;  // a floating net: the pin's own pull-up or pull-down
    levels = level ? levels | bit : levels & ~bit;
  }
  const uint32_t changed = levels ^ levels_;
  // Stored before the listeners run, so a listener that drives a pin and comes back here compares
  // against the new levels.
  levels_ = levels;
  for (uint32_t m = changed; m; m &= m - 1) {
    const int pin = __builtin_ctz(m);
    for (auto& cb : listeners_[pin]) cb(Level(pin));
  }
}

void Port::Attach(int pin, Net& net) {
  const std::string name = std::string("P") + letter_ + std::to_string(pin);
  nets_[pin] = {&net, net.AddDriver(name), net.AddDriver(name + " outside")};
  net_pins_ |= 1u << pin;
  net.OnChange([this](bool) { UpdateLevels(); });
  Recompute();
}

void Port::Drive(int pin, std::optional<bool> level) {
  if (const NetPin& n = nets_[pin]; n.net) {
    // An optional equals false only when it holds false, so both true and nullopt let go of the
    // net.
    n.net->Drive(n.outside, level == false);
    return;
  }
  const uint32_t bit = 1u << pin;
  ext_driven_ = level ? ext_driven_ | bit : ext_driven_ & ~bit;
  ext_high_ = level == true ? ext_high_ | bit : ext_high_ & ~bit;
  Recompute();
}

void Port::DriveFunction(int pin, std::optional<bool> level) {
  // Kept even while FUNC selects something else; it reaches the pin once a write to FUNC selects a
  // function.
  function_[pin] = level;
  Recompute();
}

uint32_t Port::Read(uint32_t offset, unsigned size) {
  if (offset == kRxtx) return levels_ & analog_;
  return regs_.Read(offset);
}

bool Port::IsQuietWrite(uint32_t offset, uint32_t value) const {
  const uint32_t v = value & 0xFFFFu;
  switch (offset) {
    case kRxtx: return v == latch_;
    // With latch 0x00F0, setting 0x0030 is quiet and setting 0x0001 is not; clearing 0x000F is
    // quiet too.
    case kSettx: return (latch_ | v) == latch_;
    case kClrtx: return (latch_ & ~v) == latch_;
    default: return false;
  }
}

void Port::Write(uint32_t offset, uint32_t value, unsigned size) {
  if (!regs_.Write(offset, value)) return;
  switch (offset) {
    case kRdtx: return;
    case kRxtx:
    case kSettx:
    case kClrtx: {
      // Only the latch moves (the bit-banged buses' path): the masks stand.
      uint32_t& rxtx = regs_.Raw(kRxtx);
      if (offset == kSettx) rxtx |= value & kPins16;
      if (offset == kClrtx) rxtx &= ~value & kPins16;
      latch_ = regs_.Raw(kRdtx) = rxtx;
      break;
    }
    // A set-up register: only its own field moves.
    case kOe: oe_ = regs_.Raw(kOe); Masks(); break;
    case kFunc: func_ = regs_.Raw(kFunc); Masks(); break;
    case kAnalog: analog_ = regs_.Raw(kAnalog); Masks(); break;
    case kPull: pull_ = regs_.Raw(kPull); break;
    case kPd: pd_ = regs_.Raw(kPd); break;
    case kPwr: pwr_ = regs_.Raw(kPwr); Masks(); break;
    default: Sync();
  }
  Recompute();
}

}  // namespace board
