// Runs the shipped ARM image on the board: flash and RAM as the linker
// script maps them, every other access on the board's bus. On top of the
// emulated core it does what the core's surroundings do on ARMv6-M:
// exception entry and return (armv6m_exceptions), NVIC priorities, PRIMASK,
// WFI, tail-chaining, HardFault on unaligned or unmapped accesses, reset from
// the vector table. Each instruction costs its cycles (thumb.h), and each
// 32-bit word of code fetched from flash, and each constant loaded from it,
// the flash controller's wait states; a block's cost is worked out once, a
// taken conditional branch at its end is added when the core goes on
// elsewhere. Interrupts are taken between blocks of instructions (a block
// ends at a branch, after CPSIE, or before the next event is due; a bus
// access may raise one). When the idle detector says the program only waits
// (it sees changes to the program's static variables too), or it spins on
// NOPs, time jumps to the next event, at most 1 ms; a counted delay loop
// (counted_loop.h) runs its passes in one step, up to the next event. RAM keeps its contents
// through a chip reset. Not modelled: code in RAM, SysTick counting, the
// debug halt of a real probe, the core's prefetch beyond one word.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "arm_image.h"
#include "armv6m_exceptions.h"
#include "counted_loop.h"
#include "engine.h"
#include "unicorn_cpu.h"

namespace board {

class ArmEngine final : public Engine, private UnicornCpu::Listener, private armv6m::Core {
 public:
  static constexpr unsigned kExceptionEntryCycles = 16;
  static constexpr unsigned kExceptionReturnCycles = 16;
  static constexpr unsigned kTailChainCycles = 6;
  // The firmware's millisecond counter, watched for idle loops.
  static constexpr const char* kTickSymbol = "TickCnt";
  // Registers as the debugger numbers them: r0-r15, then xPSR.
  static constexpr int kXpsr = 16;

  // nullptr and one line when the image cannot run on this chip.
  static std::unique_ptr<ArmEngine> Load(Board& board, const std::string& elf_path, std::string& error);
  ~ArmEngine() override;

  std::string Name() const override { return "arm"; }
  void RunUntil(SimTime until) override;
  Board& GetBoard() override { return board_; }
  std::optional<std::vector<uint8_t>> ReadSymbolBytes(const std::string& name) override;
  std::string Stopped() const override { return stopped_; }

  // The last HardFault's report, empty when none happened.
  const std::string& LastFault() const { return last_fault_; }
  uint64_t Instructions() const { return instructions_; }
  const ArmImage& Image() const { return *image_; }
  // A symbol's value (functions: with the Thumb bit), as ReadSymbolBytes finds it.
  std::optional<uint32_t> SymbolAddress(const std::string& name) const;

  // The debugger's view. Memory is flash and RAM only: peripheral reads have side effects.
  uint32_t ReadRegister(int n);
  void WriteRegister(int n, uint32_t value);
  bool ReadMemory(uint32_t addr, size_t len, uint8_t* out) const;
  bool WriteMemory(uint32_t addr, size_t len, const uint8_t* data);
  void SetBreakpoint(uint32_t addr, bool on);
  // RunUntil returned early: the next instruction is at a breakpoint (or a BKPT with a debugger).
  bool AtBreakpoint() const { return at_breakpoint_; }
  void SetDebuggerAttached(bool on) { debugger_ = on; }
  // Off: counted delay loops run pass by pass (for comparing runs with and without).
  void SetLoopSkipping(bool on) { skip_loops_ = on; }
  // Runs one instruction with interrupts held off (a sleeping core takes the one that wakes it).
  void Step();

 private:
  enum class StopCause { kBudget, kYield, kIdle, kBreakpoint, kStep, kFault, kException };
  struct BlockInfo {
    uint16_t size = 0;
    uint16_t instructions = 0;
    uint16_t cycles = 0;   // with memory of no wait states
    uint16_t fetches = 0;  // 32-bit words of code fetched, each waits the flash's wait states
    bool unmasks = false;
    bool spin = false;  // NOPs and a branch back to its start: nothing can change
    bool conditional_end = false;  // ends in Bcc: taken costs more, known from where the core goes next
    bool flows_on = false;         // may go on to the next address without a branch (fetch kept)
    uint16_t loop = 0;             // 1 + its index in loops_ when a counted loop starts here
    uint32_t priced = 0;           // the price_ its ticks were worked out at (0: never)
    SimTime ticks = 0;
  };
  // What the last block charged depends on where the core went next.
  struct After {
    uint32_t end;  // the address after its last instruction
    bool conditional;
    bool flows_on;
  };
  // A counted loop and what a pass of it costs, worked out at price_ `priced`.
  struct Loop {
    thumb::CountedLoop shape;
    SimTime pass = 0;
    uint64_t instructions = 0;
    uint32_t priced = 0;
  };
  struct PendingFault {
    std::string what;  // "unaligned 4-byte read of 0x20000001"
    unsigned access;   // index of the access in its block
  };

  ArmEngine(Board& board, std::unique_ptr<ArmImage> image);
  bool Start(std::string& error);
  std::optional<ElfSymbol> FindSymbol(const std::string& name) const;

  // UnicornCpu::Listener
  void OnBlock(uint32_t addr, uint32_t size) override;
  void OnAccess(bool write, uint32_t addr, unsigned size) override;
  void OnUnmapped(bool write, uint32_t addr, unsigned size) override;
  void AccessFault(const std::string& what);
  void OnCpuException(uint32_t number) override;
  void OnCodeHook(uint32_t addr) override;
  void OnStep(uint32_t addr) override;
  uint32_t ReadIo(uint32_t addr, unsigned size) override;
  void WriteIo(uint32_t addr, uint32_t value, unsigned size) override;

  void Reset();
  void RunBatch(SimTime deadline, bool step);
  void FinishBatch(UnicornCpu::RunEnd end, const std::string& why);
  bool TakeException();
  bool SetVector(int exception);
  bool EnterException(int exception, uint32_t return_address, std::string* no_room = nullptr);
  void ReturnFromException(uint32_t exc_return);
  void Fault(const std::string& what, uint32_t return_address);
  void RunAway(const std::string& what);
  void Lockup(const std::string& what);
  void Sleep(SimTime until);
  void SkipIdle(SimTime until);
  void Charge(unsigned cycles);
  void SyncClock();
  void AfterBusAccess();
  void TickRead();
  void StopAtNextBlock() { batch_.stop_requested = true; }
  void StopNow(StopCause cause);
  void StopBeforeBlock(uint32_t addr, StopCause cause);
  bool Primask() const;
  bool IrqDue();
  BlockInfo& Block(uint32_t addr, uint32_t size) {
    const uint32_t i = (addr - ArmMemoryMap::kFlashBase) / 2;
    if (i < blocks_.size() && blocks_[i].instructions && blocks_[i].size == size) return blocks_[i];
    return DescribeBlock(addr, size);
  }
  BlockInfo& DescribeBlock(uint32_t addr, uint32_t size);
  // A block's ticks at the current wait states and clock, worked out once for each.
  SimTime Ticks(BlockInfo& b) {
    if (b.priced != price_) {
      b.ticks = BlockTicks(b);
      b.priced = price_;
    }
    return b.ticks;
  }
  // After anything that may change the wait states or the CPU clock.
  void Reprice();
  BlockInfo Describe(uint32_t addr, uint32_t size) const;
  // A spinning block with a breakpoint in it runs: the debugger stops there.
  bool BreakpointIn(uint32_t addr, uint32_t size) const;
  SimTime BlockTicks(const BlockInfo& b) const;
  unsigned WaitStates() const;
  // Cycles the last block's end adds (a taken Bcc) or saves (a fetch held) now the core goes to next.
  int FollowedBy(uint32_t next);
  int Transition(const After& from, uint32_t next) const;
  // Runs whole passes of the counted loop whose head block is about to run, as many as end before the deadline.
  void SkipPasses(Loop& loop, SimTime head_cost);
  void Price(Loop& loop);
  void ChargeInBatch(int cycles);
  // Instructions of the current block from its start up to (not including) addr.
  unsigned InstructionsBefore(uint32_t addr) const;
  uint32_t InstructionOfAccess(unsigned access) const;
  void UnchargeFrom(uint32_t addr);
  uint16_t Half(uint32_t addr) const;
  uint32_t FlashWord(uint32_t addr) const;
  // armv6m::Core
  uint32_t Get(CpuReg r) const override { return cpu_->Get(r); }
  void Set(CpuReg r, uint32_t value) override { cpu_->Set(r, value); }
  bool LoadWord(uint32_t addr, uint32_t& value) const override;
  bool StoreWord(uint32_t addr, uint32_t value) override;

  Board& board_;
  std::unique_ptr<ArmImage> image_;
  std::vector<uint8_t> flash_;
  std::vector<uint8_t> ram_;
  std::unique_ptr<UnicornCpu> cpu_;
  std::shared_ptr<ArmEngine*> self_;  // reset listener's way back; gone with the engine
  std::vector<BlockInfo> blocks_;     // by halfword of flash
  BlockInfo outside_;                 // a block outside flash (code in RAM is not modelled)
  std::vector<Loop> loops_;
  bool skip_loops_ = true;
  std::vector<uint32_t> breakpoints_;
  uint32_t tick_addr_ = 0;
  CpuTiming timing_ = CpuTiming::kChip;
  const FlashCtrl* flash_ctrl_ = nullptr;
  std::optional<After> after_;

  // Core state the emulator does not keep.
  armv6m::Exceptions exceptions_{*this};
  bool sleeping_ = false;
  bool restart_ = false;
  std::string stopped_;
  std::string last_fault_;
  bool debugger_ = false;
  bool at_breakpoint_ = false;
  std::optional<uint32_t> resume_at_;  // a breakpoint to run past once

  // The batch being run: one uc_emu_start, from RunBatch to FinishBatch.
  struct Batch {
    SimTime deadline = 0;  // no block starts that would end past it
    SimTime cpu_time = 0;  // the core's time: ahead of the clock between bus accesses
    uint64_t instructions = 0;
    bool stepping = false;
    unsigned step_seen = 0;
    bool stop_requested = false;  // stop before the next block
    bool check_irq = false;       // an interrupt may have become due: look before the next block
    bool idle_now = false;        // the program waits: time may jump when the batch ends
    std::optional<StopCause> cause;
    uint32_t cpu_exception = 0;  // with StopCause::kException: Unicorn's number
    std::optional<PendingFault> fault;
    uint32_t block_start = 0;
    uint32_t block_size = 0;
    unsigned access_index = 0;
    std::optional<uint32_t> mid_stop;    // where a code hook stopped inside a block
    std::optional<uint32_t> block_stop;  // the block the batch stopped before
  };
  Batch batch_;
  SimTime until_ = 0;
  uint64_t instructions_ = 0;
  bool discard_ = false;  // a fault or reset is underway: the rest of the block has no effect

  // The program's static variables (.data, .bss): a change there is activity.
  uint32_t statics_end_ = 0;

  // The wait states and cycle the blocks' ticks were worked out for; price_ counts their changes.
  unsigned priced_wait_states_ = 0;
  SimTime priced_cycle_ = 0;
  uint32_t price_ = 1;
};

}  // namespace board
