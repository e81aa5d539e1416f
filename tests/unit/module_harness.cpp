/*
 * Puts a test body on a simulated board as the program its engine runs. The body becomes the
 * program's entry, together with a vector table and a snapshot of the module statics, and RunToEnd
 * then drives the engine until the body returns or simulated time runs out. The body's wrapper
 * holds a pointer to the harness, so the harness must stay where it was built.
 */
#include "module_harness.h"

#include <optional>

extern "C" void TIMER3_Handler(void);

namespace test {

namespace {
board::StaticImage& ModuleStatics() {
  // Taken before any module code has run in this process.
  static std::optional<board::StaticImage> image = board::StaticImage::Of(reinterpret_cast<const void*>(&itmr_Init));
  return *image;
}
}  // namespace

board::FunctionProgram::Vectors TickVectors() {
  board::FunctionProgram::Vectors v{};
  // Interrupt 16 sits at entry 32, after the 16 system entries.
  v[16 + 16] = TIMER3_Handler;
  return v;
}

ModuleHarness::ModuleHarness(Body body, const board::FaultSet& faults, board::FunctionProgram::Vectors vectors)
    : board_(faults),
      program_([this, body = std::move(body)] { body(board_); }, vectors, &ModuleStatics()),
      engine_(board_, program_) {}

ModuleHarness::ModuleHarness(std::function<void()> body, const board::FaultSet& faults,
                             board::FunctionProgram::Vectors vectors)
    : ModuleHarness([body = std::move(body)](board::Board&) { body(); }, faults, vectors) {}

bool ModuleHarness::RunToEnd(board::SimTime limit) {
  const board::SimTime end = board_.GetClock().Now() + limit;
  // Slices of at most 100 ms let the loop notice a finished body early; the minimum keeps the last
  // slice from passing the limit.
  while (!engine_.Finished() && board_.GetClock().Now() < end)
    engine_.RunUntil(std::min(end, board_.GetClock().Now() + board::Millis(100)));
  return engine_.Finished();
}

}  // namespace test
