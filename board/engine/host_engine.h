// Runs a natively built program on the board in one thread. The program
// runs on a stack of its own; it gives control back at register accesses,
// tick reads and NOPs, where simulated time advances, events run and
// interrupts are taken by the NVIC's rules. A chip reset drops the program's
// stack and starts it again from fresh static state. When the idle detector
// says the program only waits, time jumps to the next event, at most 1 ms.
#pragma once
#include <ucontext.h>

#include <vector>

#include "engine.h"
#include "program.h"

namespace board {

class HostEngine final : public Engine, private ChipHostPort {
 public:
  // Cost of operations in CPU cycles.
  static constexpr unsigned kAccessCycles = 4;
  static constexpr unsigned kTickReadCycles = 4;
  static constexpr unsigned kNopCycles = 4;
  static constexpr unsigned kExceptionCycles = 16;

  HostEngine(Board& board, HostProgram& program);
  ~HostEngine() override;
  std::string Name() const override { return "host"; }
  void RunUntil(SimTime until) override;
  Board& GetBoard() override { return board_; }
  std::optional<std::vector<uint8_t>> ReadSymbolBytes(const std::string& name) override {
    return program_.ReadSymbolBytes(name);
  }
  // The program's main returned (it never does on the real board).
  bool Finished() const { return finished_; }
  SimTime FinishedAt() const { return finished_at_; }

 private:
  uint32_t Read(uint32_t addr, unsigned size) override;
  void Write(uint32_t addr, uint32_t value, unsigned size) override;
  void TickRead(const volatile uint32_t* p) override;
  void Nop() override;
  void SetPrimask(bool masked) override;
  bool Primask() const override { return primask_; }
  void WaitForInterrupt() override;

  void Start();
  static void Entry(unsigned hi, unsigned lo);
  void Charge(uint64_t cycles);
  void Advance(SimTime to);
  void YieldIfDue();
  void TakeInterrupts();
  void SkipIdle();

  Board& board_;
  HostProgram& program_;
  std::vector<char> stack_;
  ucontext_t scheduler_{};
  ucontext_t program_ctx_{};
  SimTime deadline_ = 0;
  bool restart_ = true;
  bool finished_ = false;
  SimTime finished_at_ = 0;
  bool primask_ = false;
};

}  // namespace board
