// The board's subsystems, each wiring its parts in one place: it makes them
// on the board, maps their registers, connects interrupt lines and pins.
// A new subsystem is its wiring file and one line in the table (wiring.cpp).
#pragma once
#include <cstdint>
#include <span>

#include "board.h"

namespace board {

struct Subsystem {
  const char* name;
  void (*wire)(Board&, const BoardConfig&);
};
// In the order the board is put together.
std::span<const Subsystem> Subsystems();

void WireCoreBlocks(Board& board, const BoardConfig& config);
void WireDisplay(Board& board, const BoardConfig& config);
void WireInputs(Board& board, const BoardConfig& config);
void WireSerial(Board& board, const BoardConfig& config);
void WireArinc(Board& board, const BoardConfig& config);
void WireAnalog(Board& board, const BoardConfig& config);
void WireNand(Board& board, const BoardConfig& config);
void WireStorage(Board& board, const BoardConfig& config);
void WireFuncBoard(Board& board, const BoardConfig& config);
void WireEthernet(Board& board, const BoardConfig& config);

// A line of a part on a pin of the chip, for the pin tables of the wiring files.
template <class L>
struct PinWire {
  char port;
  int pin;
  L line;
};

// Peripheral blocks sit 0x8000 apart from 0x40000000, in the order of their
// PER_CLOCK gates.
constexpr uint32_t kBlockSize = 0x8000;
constexpr uint32_t GateBase(unsigned gate) { return 0x40000000u + gate * kBlockSize; }
// A block of 32-bit registers behind its PER_CLOCK gate.
inline MapPolicy GatedWords(unsigned gate) { return MapPolicy{kW32, {}, Enable::PerClock(gate)}; }

}  // namespace board
