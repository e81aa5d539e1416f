// Runs firmware modules of the test binary on a fresh board, as the program
// the host engine runs. Statics of the modules start fresh at every start.
#pragma once
#include <functional>
#include <memory>

#include "board.h"
#include "engine/host_engine.h"
#include "engine/program.h"
#include "itmr.h"

namespace test {

// The program's vector table with the tick handler of the firmware.
board::FunctionProgram::Vectors TickVectors();

class ModuleHarness {
 public:
  explicit ModuleHarness(std::function<void()> body, const board::FaultSet& faults = {},
                         board::FunctionProgram::Vectors vectors = TickVectors());
  board::Board& Board() { return board_; }
  board::HostEngine& Engine() { return engine_; }
  // Runs until the body has returned (or `limit` of simulated time passed).
  bool RunToEnd(board::SimTime limit = board::Seconds(60));

 private:
  board::Board board_;
  board::FunctionProgram program_;
  board::HostEngine engine_;
};

}  // namespace test
