/*
 * Configures the shared SPI memory model as a 128 KiB part and supplies its identification bytes.
 */
#include "models/fram.h"

namespace board {

namespace {
constexpr SpiMemorySpec kSpec = {"F-RAM", "fram", 128 * 1024, 3, 0x00, 0, false, false, 0, true, 2, true, true};
}  // namespace

Fram::Fram(Clock& clock) : SpiMemory(clock, kSpec) {}

uint8_t Fram::Extra(uint8_t command, int index, uint8_t mosi) {
  if (command != 0x9F || index == 0) return 0xFF;
  // Index 1 gives kId[0], index 9 kId[8].
  return index <= 9 ? kId[index - 1] : 0xFF;
}

}  // namespace board
