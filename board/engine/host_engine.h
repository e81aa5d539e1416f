// Runs a natively built program on the board in one thread. The program
// runs on a stack of its own; it gives control back at register accesses,
// tick reads and NOPs, where simulated time advances, events run and
// interrupts are taken by the NVIC's rules. The code between those points
// costs nothing of its own: each point is charged what the ARM build's code
// around it takes on the chip (cycles, and 32-bit fetches that wait the
// flash's wait states), so the firmware's waits last as long on both engines
// (the timing benchmark, TimingBench, compares them). A chip reset drops the program's
// stack and starts it again from fresh static state. When the idle detector
// says the program only waits, time jumps to the next event, at most 1 ms.
#pragma once
#include <ucontext.h>

#include <array>
#include <vector>

#include "engine.h"
#include "program.h"

namespace board {

class HostEngine final : public Engine, private ChipHostPort {
 public:
  // What an operation costs: cycles, and 32-bit code fetches from flash;
  // with --cpu-timing ideal one cycle per instruction as the ARM engine counts
  // them then (a delay pass is five), four an access as before.
  struct Cost {
    unsigned cycles;
    unsigned fetches;
    unsigned ideal;
  };
  // A pass of delay(): cmp, bne, nop, subs, b (9 cycles; the routine is word-aligned, 3 words fetched).
  // A program with a NOP loop of another shape says what its pass costs (chip_host_nop_pass).
  static constexpr Cost kNop{9, 3, 5};
  // A register access with the code that makes it: the address from a literal, ldr or str, a bit operation.
  static constexpr Cost kAccess{18, 8, 4};
  // A port's set-up register (OE ... GFEN): PORT_Init computes each from its
  // structure bit by bit between the accesses.
  static constexpr Cost kPortSetup{48, 23, 4};
  // A byte through the NAND window in the driver's page loops: the byte from or
  // to the buffer, the count, the branch back (a read's loop is two words longer).
  static constexpr Cost kNandWrite{12, 3, 4};
  static constexpr Cost kNandRead{12, 5, 4};
  static constexpr Cost kTickRead{6, 3, 4};
  // Exception entry and return, and the handler's prologue and epilogue.
  static constexpr Cost kException{40, 8, 16};

  HostEngine(Board& board, HostProgram& program);
  ~HostEngine() override;
  std::string Name() const override { return "host"; }
  void RunUntil(SimTime until) override;
  Board& GetBoard() override { return board_; }
  std::optional<std::vector<uint8_t>> ReadSymbolBytes(const std::string& name) override {
    return program_.ReadSymbolBytes(name);
  }
  // What each NOP is charged: the program's NOP loop pass.
  Cost NopPass() const { return nop_; }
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

  // The operations charged, each by its cost.
  enum Op : uint8_t { kNopOp, kAccessOp, kPortSetupOp, kNandWriteOp, kNandReadOp, kTickReadOp, kExceptionOp, kOps };

  void Start();
  static void Entry(unsigned hi, unsigned lo);
  // A register's device, offset into it and the operation an access of it is charged as.
  struct Target {
    uint32_t addr = 0;
    uint64_t maps = 0;  // the bus's MapCount when found; 0: an empty slot
    Device* device = nullptr;
    uint32_t offset = 0;
    Op op = kAccessOp;  // a write's; a read of the NAND window is kNandReadOp
    bool mask_write = false;  // the device's IsMaskWrite there
  };
  void Charge(Op op);
  void ChargeSlowly(Op op);
  void FreshTicks();
  SimTime Ticks(Op op);
  void Retick(unsigned wait_states, SimTime cycle);
  void Lease();
  static Cost NopCost(const HostProgram& program);
  bool IsPortSetup(const Device* device, uint32_t offset) const;
  const Target& TargetOf(uint32_t addr);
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
  CpuTiming timing_;
  Cost nop_;
  const FlashCtrl* flash_ctrl_;
  // Each operation's ticks, worked out again when the wait states or the CPU clock change.
  std::array<Cost, kOps> costs_;
  std::array<SimTime, kOps> ticks_{};
  unsigned ticks_wait_states_ = 0;
  SimTime ticks_cycle_ = 0;  // 0: not worked out yet
  std::vector<const Device*> ports_;
  const Device* nand_window_ = nullptr;
  // The registers a program touches are few: they are remembered by address.
  std::array<Target, 64> targets_{};
  // Until then a charge only moves the clock: nothing is due, nothing to take,
  // no reset. 0 once the board may have changed (an access, an event, the
  // scheduler, an exception): the next charge looks again.
  SimTime horizon_ = 0;
};

}  // namespace board
