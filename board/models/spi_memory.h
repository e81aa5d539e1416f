// What the function board's SPI memories share, from their data sheets:
// a frame between select and deselect, the command byte, a 2- or 3-byte
// address sent most significant first, WREN/WRDI, the status register
// (WIP, WEL, block-protect bits, RDSR/WRSR), READ and WRITE, an optional
// fast read, and a write cycle during which only RDSR is answered. Derived
// chips add their own commands. Answers in SPI modes 0 and 3 only.
// Not modelled: the WP and HOLD pins, SRWD's effect, timing within a byte.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/part.h"
#include "models/spi_device.h"

namespace board {

struct SpiMemorySpec {
  const char* part;           // the part's name
  const char* name;           // its state file, without .bin
  uint32_t size;              // bytes
  int address_bytes;          // 2 or 3
  uint8_t blank;              // contents of a new chip
  uint32_t page;              // a write wraps within a page this size; 0: sequential through the array
  bool program_at_deselect;   // bytes are latched and programmed when the select goes inactive
  bool program_clears_bits;   // flash: programming only turns ones into zeros
  SimTime write_time;         // busy after programming (0: none)
  bool write_clears_wel;      // WEL drops at the end of a write
  int protect_bits;           // 2: BP1..0 protect a quarter, half, all; 3: BP2..0 from 1/64 up to all
  bool fast_read;             // 0x0B with one dummy byte
  bool sleep;                 // 0xB9 enters sleep, 0xAB wakes
};

class SpiMemory : public Part, public SpiDevice {
 public:
  static constexpr uint8_t kWip = 0x01, kWel = 0x02;
  SpiMemory(Clock& clock, const SpiMemorySpec& spec);
  std::string PartName() const override { return spec_.part; }
  // Without supply the write latch and sleep are gone; the array stays.
  void PowerOff(SimTime) override;
  void Select(bool selected) override;
  uint8_t Transfer(uint8_t mosi, unsigned mode) override;

  const SpiMemorySpec& Spec() const { return spec_; }
  std::vector<uint8_t>& Contents() { return mem_; }
  const std::vector<uint8_t>& Contents() const { return mem_; }
  uint8_t Status() const;
  bool Busy() const { return clock_.Now() < busy_until_; }

  // The state file: the array, then what the chip adds, then the status register.
  std::string StateFileName() const override;
  std::string SaveState() const override;
  bool LoadState(const std::string& bytes, std::string& error) override;
  std::string FreshState() const override;

 protected:
  // A command the common part does not know: `index` 0 is the command byte
  // itself; returns the byte shifted out.
  virtual uint8_t Extra(uint8_t command, int index, uint8_t mosi) { return 0xFF; }
  // The frame of a command handled by Extra ended after `bytes` bytes.
  virtual void ExtraEnd(uint8_t command, int bytes) {}
  // Non-volatile bytes beyond the array (identification page, lock).
  virtual std::vector<uint8_t> ExtraState() const { return {}; }
  virtual bool LoadExtraState(const uint8_t* bytes, size_t size) { return size == 0; }
  virtual size_t ExtraStateSize() const { return 0; }

  bool WriteEnabled() const { return status_ & kWel; }
  void ClearWel() { status_ &= static_cast<uint8_t>(~kWel); }
  void StartBusy(SimTime t) { busy_until_ = clock_.Now() + t; }
  bool Protected(uint32_t address) const;
  uint32_t Address() const { return address_; }
  Clock& GetClock() { return clock_; }

 private:
  void EndFrame();

  Clock& clock_;
  SpiMemorySpec spec_;
  std::vector<uint8_t> mem_;
  uint8_t status_ = 0;  // WEL and the protect bits; WIP comes from busy_until_
  SimTime busy_until_ = 0;
  bool selected_ = false;
  bool asleep_ = false;
  bool ignored_ = false;  // frame started while busy or asleep
  uint8_t command_ = 0;
  int index_ = 0;         // bytes of the frame so far
  uint32_t address_ = 0;
  std::vector<std::pair<uint32_t, uint8_t>> latched_;  // bytes waiting for the deselect
};

}  // namespace board
