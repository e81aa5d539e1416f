// 1-of-16 chip-select decoder (74HC154-like) between the chip's port pins
// and the SPI parts: four address lines and an active-low enable; with the
// enable low the addressed output's part is selected. It is also the bus
// as the SSP sees it: a byte goes to the selected part, and with nothing
// selected MISO floats high (the master reads 0xFF).
// Not modelled: propagation delay and glitches while address lines change
// one by one (a part sees its select drop and rise again, as on the board).
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "core/trace.h"

#include "core/part.h"
#include "spi_device.h"

namespace board {

class CsDecoder : public Part, public SpiDevice {
 public:
  std::string PartName() const override { return "CS_DECODER"; }
  static constexpr int kOutputs = 16;
  static constexpr int kNone = -1;

  // One part per output; a later Attach to the same output replaces it.
  void Attach(int output, SpiDevice& part) { parts_.at(output) = &part; }
  void Detach(int output) { parts_.at(output) = nullptr; }
  // The level of address line A0..A3 (bit 0..3) or of the enable (bit 4).
  void SetLine(int line, bool high);
  // The output now active, or kNone.
  int Selected() const { return selected_; }

  // As the SSP's bus: the decoder itself is always "selected".
  void Select(bool) override {}
  uint8_t Transfer(uint8_t mosi, unsigned mode) override;
  // `spi` traces: selects by output and part, bytes out and in (16 a line).
  void SetTracer(Tracer& trace);

 private:
  void Update();
  std::string OutputName(int output) const;
  void FlushBytes();
  Tracer* trace_ = nullptr;
  std::vector<uint8_t> out_bytes_, in_bytes_;
  uint8_t lines_ = 0x10;  // enable high: nothing selected
  int selected_ = kNone;
  std::array<SpiDevice*, kOutputs> parts_{};
};

}  // namespace board
