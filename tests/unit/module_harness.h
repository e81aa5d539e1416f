// Runs firmware modules of the test binary on a fresh board, as the program
// the host engine runs. Statics of the modules start fresh at every start.
#pragma once
#include <functional>
#include <memory>

#include "board.h"
#include "engine/host_engine.h"
#include "function_program.h"
#include "itmr.h"

namespace test {

// The program's vector table with the tick handler of the firmware.
board::FunctionProgram::Vectors TickVectors();

class ModuleHarness {
 public:
  // The body runs as the program and gets the board it drives: it can plug,
  // press, send and read the models at the moment the firmware does.
  using Body = std::function<void(board::Board&)>;
  explicit ModuleHarness(Body body, const board::FaultSet& faults = {},
                         board::FunctionProgram::Vectors vectors = TickVectors());
  // A body that drives firmware only and reads the board after the run.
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
