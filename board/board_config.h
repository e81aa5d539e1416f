// What the command line decides for the board's parts. Each subsystem adds
// the fields its wiring reads; the defaults are the board as it ships.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <memory>

#include "core/faults.h"
#include "models/sd_image.h"

namespace board {

// What sits in the PS/2 socket.
enum class Ps2Plug { kKeyboard, kMouse, kNone };

// How the engines count the core's cycles: as the chip takes them (each
// instruction class its cycles, flash wait states on fetches), or one cycle
// per instruction with no wait states, for comparison.
enum class CpuTiming { kChip, kIdeal };

struct BoardConfig {
  FaultSet faults;
  Ps2Plug ps2 = Ps2Plug::kKeyboard;
  std::optional<double> analog_in_mv;  // ADC channel 3's level without the loop-back (none: the board's own)
  std::optional<std::array<uint8_t, 5>> nand_id;  // another NAND chip than the board's K9F1G08U0
  // microSD socket: the card's image (null: empty socket) and its type.
  std::shared_ptr<SdImage> sd_image;
  SdType sd_type = SdType::kSdhc;
  // Function board: what its sensors see (BMP085 and DS1621S alike for the temperature).
  double pressure_pa = 101325;
  double temperature_c = 25;
  double current_ma = 0;
  // The program is the function-board configuration: its current sensor feeds ADC channel 3.
  bool func_board = false;
  // Boards built in code (the module tests) count as before cycles were counted; boardsim sets kChip.
  CpuTiming cpu_timing = CpuTiming::kIdeal;
};

}  // namespace board
