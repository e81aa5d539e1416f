/*
 * Models the expander as a register file behind a byte-wise SPI protocol. Within one selection
 * Transfer takes the opcode, then the register address, then data, and turns each address into an
 * index of the BANK = 0 layout, the only layout in which registers are stored. Pin levels are not
 * stored but worked out from the registers and the outside drive whenever they are read.
 */
#include "models/mcp23s18.h"

namespace board {

namespace {
constexpr uint8_t kIoconWritable = 0xE7;  // BANK, MIRROR, SEQOP, ODR, INTPOL, INTCC
constexpr uint8_t kBank = 0x80, kSeqop = 0x20;
constexpr int kIodirB = 0x01, kIpolB = 0x03, kIoconB = 0x0B, kGppuB = 0x0D, kIntfA = 0x0E, kIntcapB = 0x11,
              kGpioB = 0x13, kOlatB = 0x15;
}  // namespace

Mcp23s18::Mcp23s18() { Reset(); }

// All pins become inputs. The levels driven from outside stay, as they do not belong to the chip.
void Mcp23s18::Reset() {
  regs_.fill(0);
  regs_[kIodirA] = 0xFF;
  regs_[kIodirB] = 0xFF;
}

int Mcp23s18::Bank0Index(uint8_t address) const {
  if (!(regs_[kIocon] & kBank)) return address <= kOlatB ? address : -1;
  // With BANK = 1 the high nibble is the port: 0x19 gives register 9, port 1, so 9 * 2 + 1 = 0x13,
  // GPIOB.
  const int reg = address & 0x0F, port = address >> 4;
  if (reg > 0x0A || port > 1) return -1;
  return reg * 2 + port;
}

uint16_t Mcp23s18::OutputMask() const {
  return static_cast<uint16_t>(~(regs_[kIodirA] | regs_[kIodirB] << 8));
}

uint16_t Mcp23s18::Levels() const {
  const uint16_t outputs = OutputMask();
  const uint16_t latch = static_cast<uint16_t>(regs_[kOlatA] | regs_[kOlatB] << 8);
  const uint16_t pull = static_cast<uint16_t>(regs_[kGppuA] | regs_[kGppuB] << 8);
  uint16_t levels = 0;
  for (int pin = 0; pin < 16; pin++) {
    const uint16_t bit = static_cast<uint16_t>(1u << pin);
    bool high;
    // Only an output latched 0 overrides the outside; a released output reads like an input.
    if ((outputs & bit) && !(latch & bit))
      high = false;  // open drain pulling low
    else if (external_[pin])
      high = *external_[pin];
    else
      high = pull & bit;
    if (high) levels |= bit;
  }
  return levels;
}

uint8_t Mcp23s18::ReadRegister(int index) const {
  if (index == kGpioA || index == kGpioB) {
    const uint16_t pins = Levels();
    const uint8_t port = index == kGpioA ? static_cast<uint8_t>(pins) : static_cast<uint8_t>(pins >> 8);
    return static_cast<uint8_t>(port ^ regs_[index == kGpioA ? kIpolA : kIpolB]);
  }
  // IOCON answers at two addresses but is kept once, at kIocon.
  if (index == kIoconB) return regs_[kIocon];
  if (index >= kIntfA && index <= kIntcapB) return 0;
  return regs_[index];
}

void Mcp23s18::WriteRegister(int index, uint8_t value) {
  if (index == kGpioA || index == kGpioB) {
    regs_[index + 2] = value;  // GPIO writes the output latch
  } else if (index == kIocon || index == kIoconB) {
    regs_[kIocon] = value & kIoconWritable;
  } else if (index >= kIntfA && index <= kIntcapB) {
    // read-only
  } else {
    regs_[index] = value;
  }
}

void Mcp23s18::Select(bool selected) {
  if (selected == selected_) return;
  selected_ = selected;
  index_ = 0;
  ignored_ = false;
}

uint8_t Mcp23s18::Transfer(uint8_t mosi, unsigned mode) {
  if (!selected_ || ignored_) return 0xFF;
  if (mode == 1 || mode == 2) {
    // SPI modes 1 and 2 silence the device until the select changes.
    ignored_ = true;
    return 0xFF;
  }
  const int i = index_++;
  if (i == 0) {
    if ((mosi & 0xFE) != 0x40) ignored_ = true;  // not our device opcode
    read_ = mosi & 1;
    return 0xFF;
  }
  if (i == 1) {
    pointer_ = mosi;
    return 0xFF;
  }
  const int reg = Bank0Index(pointer_);
  uint8_t out = 0xFF;
  if (reg >= 0) {
    if (read_)
      out = ReadRegister(reg);
    else
      WriteRegister(reg, mosi);
  }
  // IOCON is looked at after the write, so a byte that changes SEQOP or BANK already governs this
  // step.
  if (!(regs_[kIocon] & kSeqop)) {
    const uint8_t last = (regs_[kIocon] & kBank) ? 0x1A : kOlatB;
    pointer_ = pointer_ >= last ? 0 : static_cast<uint8_t>(pointer_ + 1);
  }
  return out;
}

}  // namespace board
