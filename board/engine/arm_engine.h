// Runs the shipped ARM image on the board: flash and RAM as the linker
// script maps them, every other access on the board's bus. On top of the
// emulated core it does what the core's surroundings do on ARMv6-M:
// exception entry and return (8-word frame, 8-byte aligned stack,
// EXC_RETURN), NVIC priorities, PRIMASK, WFI, tail-chaining, HardFault on
// unaligned or unmapped accesses, reset from the vector table. Each
// instruction costs one CPU cycle; interrupts are taken between blocks of
// instructions (a block ends at a branch, after CPSIE, or before the next
// event is due; a bus access may raise one). When the idle detector says the
// program only waits (it sees changes to the program's static variables too),
// or it spins on NOPs, time jumps to the next event, at most 1 ms. RAM keeps its
// contents through a chip reset. Not modelled: instruction timing beyond one
// cycle each, code in RAM, SysTick counting, the debug halt of a real probe.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "arm_image.h"
#include "engine.h"
#include "unicorn_cpu.h"

namespace board {

class ArmEngine final : public Engine, private UnicornCpu::Listener {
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
  // Runs one instruction with interrupts held off (a sleeping core takes the one that wakes it).
  void Step();

 private:
  enum class StopCause { kNone, kBudget, kYield, kIdle, kBreakpoint, kStep, kFault, kException };
  struct BlockInfo {
    uint16_t size = 0;
    uint16_t instructions = 0;
    bool unmasks = false;
    bool spin = false;  // NOPs and a branch back to its start: nothing can change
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
  void StopAtNextBlock() { stop_requested_ = true; }
  void StopNow(StopCause cause);
  void StopBeforeBlock(uint32_t addr, StopCause cause);
  bool Primask() const;
  bool IrqDue();
  const BlockInfo& Block(uint32_t addr, uint32_t size);
  // Instructions of the current block from its start up to (not including) addr.
  unsigned InstructionsBefore(uint32_t addr) const;
  uint32_t InstructionOfAccess(unsigned access) const;
  void UnchargeFrom(uint32_t addr);
  uint16_t Half(uint32_t addr) const;
  uint32_t FlashWord(uint32_t addr) const;
  uint32_t RamWord(uint32_t addr) const;
  void SetRamWord(uint32_t addr, uint32_t value);

  Board& board_;
  std::unique_ptr<ArmImage> image_;
  std::vector<uint8_t> flash_;
  std::vector<uint8_t> ram_;
  std::unique_ptr<UnicornCpu> cpu_;
  std::shared_ptr<ArmEngine*> self_;  // reset listener's way back; gone with the engine
  std::vector<BlockInfo> blocks_;     // by halfword of flash
  std::vector<uint32_t> breakpoints_;
  uint32_t tick_addr_ = 0;

  // Core state the emulator does not keep.
  int ipsr_ = 0;
  bool sleeping_ = false;
  bool restart_ = false;
  std::string stopped_;
  std::string last_fault_;
  bool debugger_ = false;
  bool at_breakpoint_ = false;
  uint32_t resume_at_ = 1;  // a breakpoint address to run past once (1: none)

  // The batch being run.
  SimTime until_ = 0;
  SimTime deadline_ = 0;
  SimTime cpu_time_ = 0;
  uint64_t batch_instructions_ = 0;
  uint64_t instructions_ = 0;
  bool stepping_ = false;
  unsigned step_seen_ = 0;
  bool stop_requested_ = false;
  bool check_irq_ = false;
  bool idle_now_ = false;
  bool discard_ = false;  // a fault or reset is underway: the rest of the block has no effect
  StopCause cause_ = StopCause::kNone;
  uint32_t cpu_exception_ = 0;
  std::optional<PendingFault> fault_;
  uint32_t block_start_ = 0;
  uint32_t block_size_ = 0;
  unsigned access_index_ = 0;
  uint32_t mid_stop_ = 1;    // where a code hook stopped the block (1: none)
  uint32_t block_stop_ = 1;  // the block the batch stopped before (1: none)

  // The program's static variables (.data, .bss): a change there is activity.
  uint32_t statics_end_ = 0;
};

}  // namespace board
