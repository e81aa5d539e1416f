/*
 * Configures SpiMemory as a 512 KiB memory through one constant spec.
 */
#include "models/mram.h"

namespace board {

namespace {
constexpr SpiMemorySpec kSpec = {"MRAM", "mram", 512 * 1024, 3, 0x00, 0, false, false, 0, false, 2, true, true};
}  // namespace

Mram::Mram(Clock& clock) : SpiMemory(clock, kSpec) {}

}  // namespace board
