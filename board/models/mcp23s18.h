// MCP23S18 16-bit port expander on SPI: opcode 0x40 (write) / 0x41 (read),
// register address, data with the address pointer advancing unless SEQOP;
// both register maps (IOCON.BANK), IODIR, IPOL, GPPU, GPIO (reads the pins,
// writes the latch) and OLAT. Outputs are open drain as on the chip: a latch
// 1 releases the pin, which the 100 kOhm pull-up (GPPU) takes high; a
// released pin without pull-up reads low here. Not modelled: interrupts
// (GPINTEN, DEFVAL, INTCON are kept, INTF/INTCAP read 0), the INT pins.
#pragma once
#include <array>
#include <cstdint>
#include <optional>

#include "core/part.h"
#include "models/spi_device.h"

namespace board {

class Mcp23s18 : public Part, public SpiDevice {
 public:
  // Register addresses with IOCON.BANK = 0.
  enum : uint8_t { kIodirA = 0x00, kIpolA = 0x02, kIocon = 0x0A, kGppuA = 0x0C, kGpioA = 0x12, kOlatA = 0x14 };
  Mcp23s18();
  std::string PartName() const override { return "MCP23S18"; }
  // Its RESET pin follows the board's supply.
  void PowerOn() override { Reset(); }
  void Select(bool selected) override;
  uint8_t Transfer(uint8_t mosi, unsigned mode) override;
  void Reset();

  // Pin levels, port A in bits 7..0 and port B in bits 15..8.
  uint16_t Levels() const;
  // Pins set as outputs (IODIR 0).
  uint16_t OutputMask() const;
  // Something outside drives pin 0..15 (B7 is pin 15), or lets go.
  void DriveInput(int pin, std::optional<bool> level) { external_.at(pin) = level; }
  uint8_t Register(uint8_t bank0_address) const { return regs_.at(bank0_address); }

 private:
  int Bank0Index(uint8_t address) const;  // -1: no register there
  uint8_t ReadRegister(int index) const;
  void WriteRegister(int index, uint8_t value);

  std::array<uint8_t, 0x16> regs_{};
  std::array<std::optional<bool>, 16> external_{};
  bool selected_ = false;
  int index_ = 0;
  bool read_ = false, ignored_ = false;
  uint8_t pointer_ = 0;
};

}  // namespace board
