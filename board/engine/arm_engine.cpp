/*
 * Runs Thumb code from flash on the Unicorn emulator and keeps simulated time in step with it.
 * RunUntil alternates between exceptions, sleep and batches, and a batch aims to end at the
 * clock's next event. During a batch the emulator calls back for blocks, steps and accesses; the
 * callbacks add cost to batch_.cpu_time and record why to stop. The clock catches up before a bus
 * access and in FinishBatch, which then acts on the recorded reason. A block is charged before it
 * runs, so a stop in its middle gives part back. While stopped_ holds a text, neither RunUntil nor
 * Step runs code.
 */
#include "arm_engine.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "thumb.h"

namespace board {

namespace {
using Map = ArmMemoryMap;

// Address ranges outside flash and RAM that go to the bus, which decides
// what is there; an access anywhere else, or to nothing on the bus, faults.
struct BusWindow {
  uint32_t base;
  uint32_t size;
};
constexpr BusWindow kBusWindows[] = {
    {0x10000000, 0x10000000},  // external bus
    {0x30000000, 0x10000000},  // Ethernet controller, and its packet buffer at 0x38000000
    {0x40000000, 0x60000000},  // peripherals (gate n at 0x40000000 + n * 0x8000), external bus, NAND at 0x77000000
    {0xE0000000, 0x00100000},  // private peripheral bus: NVIC, SCB, SysTick
};

bool InBusWindow(uint32_t addr) {
  // One unsigned comparison checks both ends: an address below the base wraps to a huge difference
  // and fails.
  for (const BusWindow& w : kBusWindows)
    if (addr - w.base < w.size) return true;
  return false;
}

using armv6m::ExceptionName;
using armv6m::kThumbBit;
}  // namespace

std::unique_ptr<ArmEngine> ArmEngine::Load(Board& board, const std::string& elf_path, std::string& error) {
  auto image = ArmImage::Load(elf_path, error);
  if (!image) return nullptr;
  std::unique_ptr<ArmEngine> engine(new ArmEngine(board, std::move(image)));
  if (!engine->Start(error)) return nullptr;
  return engine;
}

// blocks_ has one entry per halfword of flash, as a Thumb instruction can start at any even
// address.
ArmEngine::ArmEngine(Board& board, std::unique_ptr<ArmImage> image)
    : board_(board),
      image_(std::move(image)),
      flash_(image_->Flash()),
      ram_(Map::kRamSize, 0),
      self_(std::make_shared<ArmEngine*>(this)),
      blocks_(Map::kFlashSize / 2) {}

ArmEngine::~ArmEngine() = default;

bool ArmEngine::Start(std::string& error) {
  cpu_ = UnicornCpu::Create(*this, error);
  if (!cpu_) return false;
  // RAM goes through the engine like the bus does: the emulator's own RAM
  // path is slow for stores, and every access is checked anyway.
  if (!cpu_->MapCode(Map::kFlashBase, flash_, error) || !cpu_->MapIo(Map::kRamBase, Map::kRamSize, error))
    return false;
  for (const BusWindow& w : kBusWindows)
    if (!cpu_->MapIo(w.base, w.size, error)) return false;
  const auto tick = SymbolAddress(kTickSymbol);
  // Without a usable tick symbol, tick_addr_ keeps its default and the engine still starts.
  if (tick && Map::InRam(static_cast<uint32_t>(*tick), 4)) tick_addr_ = static_cast<uint32_t>(*tick);
  const auto ebss = SymbolAddress("_ebss");
  // _ebss is one past the last static byte and may be the very end of RAM, so the byte before it
  // is the one tested.
  if (ebss && Map::InRam(static_cast<uint32_t>(*ebss) - 1, 1)) statics_end_ = static_cast<uint32_t>(*ebss);
  idle_.SetStaticsWatched(statics_end_ != 0);
  timing_ = board_.Config().cpu_timing;
  flash_ctrl_ = board_.Find<FlashCtrl>();
  // The board's callback can outlive the engine. It holds a weak pointer, and does nothing once
  // the engine and its self_ are gone. It sets flags rather than resetting on the spot, because a
  // reset can arrive while the emulator is in the middle of a block.
  board_.OnChipReset([weak = std::weak_ptr<ArmEngine*>(self_)] {
    if (auto self = weak.lock()) {
      (*self)->restart_ = true;
      (*self)->discard_ = true;
      (*self)->StopAtNextBlock();
    }
  });
  Reset();  // a debugger sees the core as it comes out of reset
  return true;
}

std::optional<ElfSymbol> ArmEngine::FindSymbol(const std::string& name) const {
  // Variables with internal linkage carry the _ZL prefix of their mangled name.
  auto sym = image_->Symbols().Find(name);
  // For example, a static variable `ticks` is looked up as "_ZL5ticks".
  if (!sym) sym = image_->Symbols().Find("_ZL" + std::to_string(name.size()) + name);
  return sym;
}

std::optional<uint32_t> ArmEngine::SymbolAddress(const std::string& name) const {
  const auto sym = FindSymbol(name);
  if (!sym) return std::nullopt;
  return static_cast<uint32_t>(sym->value);
}

std::optional<std::vector<uint8_t>> ArmEngine::ReadSymbolBytes(const std::string& name) {
  const auto sym = FindSymbol(name);
  // The size comes from the ELF file, so it is bounded before memory is allocated for it.
  if (!sym || sym->size == 0 || sym->size > Map::kFlashSize) return std::nullopt;
  std::vector<uint8_t> bytes(sym->size);
  if (!ReadMemory(static_cast<uint32_t>(sym->value), bytes.size(), bytes.data())) return std::nullopt;
  return bytes;
}

// ---------------------------------------------------------------------------
// Running.

void ArmEngine::RunUntil(SimTime until) {
  at_breakpoint_ = false;
  until_ = until;
  Clock& clock = board_.GetClock();
  while (stopped_.empty() && !at_breakpoint_) {
    if (restart_) Reset();
    // Tested again here because Reset itself stops the engine when the reset vector is unusable.
    if (!stopped_.empty() || clock.Now() >= until) break;
    if (sleeping_) {
      Sleep(until);
      continue;
    }
    // Entering a handler costs time, so the loop goes round to compare the clock with `until`
    // again.
    if (TakeException()) continue;
    // The deadline is a target: a batch's first block runs even if it ends past it, so the clock
    // can finish slightly after `until`.
    RunBatch(std::min(until, clock.NextEventTime()), false);
  }
}

void ArmEngine::Step() {
  at_breakpoint_ = false;
  idle_.Activity();
  if (restart_) Reset();
  if (!stopped_.empty()) return;
  // As a probe steps: interrupts held off, so a step runs the next instruction
  // of the code being debugged, unless the core sleeps and only one can wake it.
  if (sleeping_) {
    // Waits at most one simulated second for a wake-up, so a step on a sleeping core returns even
    // if no interrupt comes. When one does, the step ends at the handler's first instruction, or
    // runs one more instruction if the interrupt is masked.
    Sleep(board_.GetClock().Now() + Seconds(1));
    if (sleeping_ || restart_) return;
    if (TakeException()) return;
  }
  until_ = std::numeric_limits<SimTime>::max();
  RunBatch(until_, true);
}

// Rebuilds the core's state from flash; RAM, stopped_ and the breakpoints are left as they are. It
// must not run inside a batch, which is why callers check restart_ between batches.
void ArmEngine::Reset() {
  restart_ = false;
  discard_ = false;
  sleeping_ = false;
  exceptions_.Reset();
  resume_at_.reset();
  idle_.Reset();
  for (int r = static_cast<int>(CpuReg::R0); r <= static_cast<int>(CpuReg::R12); r++)
    cpu_->Set(static_cast<CpuReg>(r), 0);
  cpu_->Set(CpuReg::Control, 0);
  cpu_->Set(CpuReg::Primask, 0);
  cpu_->Set(CpuReg::Psp, 0);
  // The first word of the vector table is the initial stack pointer, and the stack is
  // word-aligned.
  cpu_->Set(CpuReg::Msp, FlashWord(Map::kFlashBase) & ~3u);
  cpu_->Set(CpuReg::Lr, 0xFFFFFFFF);
  cpu_->Set(CpuReg::Xpsr, kThumbBit);
  SetVector(1);  // the reset vector
}

// Exception n has its vector at flash base + 4 * n, so reset, number 1, is the second word. A
// vector needs bit 0 set, the Thumb mark, and must point into flash; PC then gets it without that
// bit.
bool ArmEngine::SetVector(int exception) {
  const uint32_t v = FlashWord(Map::kFlashBase + static_cast<uint32_t>(exception) * 4);
  if (!(v & 1) || !Map::InFlash(v & ~1u, 2)) {
    RunAway(ExceptionName(exception) + " has no handler: its vector is " + Hex(v));
    return false;
  }
  cpu_->Set(CpuReg::Pc, v & ~1u);
  return true;
}

void ArmEngine::RunBatch(SimTime deadline, bool step) {
  // Wait states or the clock may have changed since the last batch, and block costs depend on
  // both.
  Reprice();
  batch_ = Batch{};
  batch_.deadline = deadline;
  batch_.cpu_time = board_.GetClock().Now();
  batch_.stepping = step;
  if (step) cpu_->SetStepping(true, Map::kFlashBase, Map::kFlashBase + Map::kFlashSize);
  std::string why;
  const UnicornCpu::RunEnd end = cpu_->Run(cpu_->Get(CpuReg::Pc), why);
  if (step) {
    cpu_->SetStepping(false, Map::kFlashBase, Map::kFlashBase + Map::kFlashSize);
    batch_.stepping = false;
    batch_.idle_now = false;  // a debugger's step never skips time
  }
  FinishBatch(end, why);
}

// Turns the end of a batch into the core's next state. Time comes first: cost for code that did
// not run is taken back, then the clock moves to the batch's end, so that faults, handlers and
// messages below carry the right time.
void ArmEngine::FinishBatch(UnicornCpu::RunEnd end, const std::string& why) {
  Batch& b = batch_;
  uint32_t fault_insn = 0;
  if (b.fault) {
    // The emulator's PC is not relied on here: the faulting instruction is found by counting
    // accesses through the block.
    fault_insn = InstructionOfAccess(b.fault->access);
    UnchargeFrom(fault_insn);  // the faulting instruction did not complete
  } else if (b.mid_stop) {
    UnchargeFrom(*b.mid_stop);
  }
  instructions_ += b.instructions;
  Clock& clock = board_.GetClock();
  if (b.cpu_time > clock.Now()) clock.AdvanceTo(b.cpu_time);
  // discard_ stays set on this path; Reset clears it along with the rest, and the batch's other
  // findings belong to a program that has been cut off.
  if (restart_) return;  // the chip was reset meanwhile
  discard_ = false;

  if (b.fault) {
    cpu_->Set(CpuReg::Pc, fault_insn);
    Fault("HardFault: " + b.fault->what + " by " + thumb::Describe(Half(fault_insn), Half(fault_insn + 2)) +
              " at PC " + Hex(fault_insn),
          fault_insn);
    return;
  }
  // After a stop requested at a block's start, this is the address to continue from.
  if (b.block_stop) cpu_->Set(CpuReg::Pc, *b.block_stop);
  const uint32_t pc = cpu_->Get(CpuReg::Pc);
  if (b.cause == StopCause::kException) {
    switch (b.cpu_exception) {
      // PC lacks bit 0, which is part of the return code: 0xFFFFFFF8 becomes 0xFFFFFFF9 again
      // before it is checked.
      case UnicornCpu::kExcReturn: ReturnFromException(pc | 1u); return;
      // PC is already past the two-byte SVC, so it serves as the return address, while a fault
      // points back at the SVC itself.
      case UnicornCpu::kExcSvc:
        // SVC runs its handler at once, or escalates when it cannot preempt.
        if (board_.GetNvic().Priority(Nvic::kSvc) < board_.GetNvic().ExecutionPriority(Primask()))
          EnterException(Nvic::kSvc, pc);
        else
          Fault("HardFault: SVC at PC " + Hex(pc - 2) + " cannot preempt the running code", pc - 2);
        return;
      case UnicornCpu::kExcBkpt:
        if (debugger_)
          at_breakpoint_ = true;
        else
          Fault("HardFault: BKPT at PC " + Hex(pc) + " with no debugger attached", pc);
        return;
      default: RunAway("the core raised exception " + std::to_string(b.cpu_exception) + " at PC " + Hex(pc)); return;
    }
  }
  switch (end) {
    case UnicornCpu::RunEnd::kStopped:
      // Idle, unless an interrupt is due already: that runs first.
      if (b.idle_now && !board_.GetNvic().ExceptionToTake(Primask())) SkipIdle(until_);
      // A callback asked for this stop and its work is done; the loop in RunUntil decides what
      // comes next.
      if (b.cause) return;
      // The core stopped by itself: a WFI, or it went where nothing is.
      if (Map::InFlash(pc - 2, 2) && Half(pc - 2) == thumb::kWfi)
        sleeping_ = true;
      else if (!Map::InFlash(pc, 2))
        RunAway("jumped to " + Hex(pc) + ", where no code is");
      return;
    case UnicornCpu::RunEnd::kFetchUnmapped:
    case UnicornCpu::RunEnd::kFetchProtected:
      RunAway("jumped to " + Hex(pc) +
              (Map::InRam(pc) ? " in RAM; this engine runs code from flash only" : ", where no code is"));
      return;
    case UnicornCpu::RunEnd::kInvalidInstruction:
      // The Thumb bit is tested first, because without it the bytes at PC say nothing about the
      // cause.
      if (!(cpu_->Get(CpuReg::Xpsr) & kThumbBit))
        RunAway("branched to " + Hex(pc) + " without the Thumb bit");
      else
        RunAway("undefined instruction " + thumb::Describe(Half(pc), Half(pc + 2)) + " at PC " + Hex(pc));
      return;
    case UnicornCpu::RunEnd::kOther: RunAway("the emulator stopped (" + why + ") at PC " + Hex(pc)); return;
  }
}

// Runs clock events until an enabled interrupt is pending or `until` is reached; in the second
// case sleeping_ stays set and the next call goes on waiting. PRIMASK is deliberately not asked: a
// masked interrupt still ends a WFI, and the code after it runs without entering the handler.
void ArmEngine::Sleep(SimTime until) {
  Clock& clock = board_.GetClock();
  while (!board_.GetNvic().AnyPendingEnabled() && !restart_) {
    if (!clock.RunNext(until)) {
      clock.AdvanceTo(until);
      return;
    }
  }
  sleeping_ = false;
}

void ArmEngine::SkipIdle(SimTime until) {
  Clock& clock = board_.GetClock();
  clock.AdvanceTo(IdleDetector::JumpTarget(clock, until));
}

// Moves the clock itself, so it is for exception entry and return between batches; inside a batch,
// ChargeInBatch adds to cpu_time instead.
void ArmEngine::Charge(unsigned cycles) {
  Clock& clock = board_.GetClock();
  clock.AdvanceTo(clock.Now() + cycles * board_.CycleTicks());
}

// ---------------------------------------------------------------------------
// Exceptions.

bool ArmEngine::Primask() const { return cpu_->Get(CpuReg::Primask) & 1; }

bool ArmEngine::TakeException() {
  const int exc = board_.GetNvic().ExceptionToTake(Primask());
  if (!exc) return false;
  EnterException(exc, cpu_->Get(CpuReg::Pc));
  return true;
}

// Stacks the frame and moves PC to the handler. With `no_room` given, a failure to stack is handed
// back so that Fault can add its own reason; otherwise it locks the core up here. True means the
// frame was stacked: with a bad vector, SetVector has set stopped_ by then.
bool ArmEngine::EnterException(int exception, uint32_t return_address, std::string* no_room) {
  // The branch before it was taken or not: the interrupted code resumes at return_address.
  if (const int taken = FollowedBy(return_address & ~1u); taken > 0) Charge(static_cast<unsigned>(taken));
  if (auto why = exceptions_.Enter(exception, return_address)) {
    if (no_room)
      *no_room = *why;
    else
      Lockup(*why);
    return false;
  }
  idle_.Activity();
  board_.GetNvic().Activate(exception);
  sleeping_ = false;
  // Execution leaves the breakpoint the core was halted at, so coming back to that address stops
  // again.
  resume_at_.reset();
  if (SetVector(exception)) Charge(kExceptionEntryCycles);
  return true;
}

// Ends in one of three ways: another handler starts on the same frame, the interrupted code
// resumes, or the return is invalid and becomes a lockup or a HardFault. The return code is
// checked before the NVIC is changed.
void ArmEngine::ReturnFromException(uint32_t exc_return) {
  auto problem = exceptions_.CheckReturn(exc_return);
  if (!problem) {
    Nvic& nvic = board_.GetNvic();
    // Deactivated before the next exception is chosen, so the finished handler no longer counts as
    // the running one.
    nvic.Deactivate(exceptions_.Ipsr());
    // Tail-chaining: a pending exception that may run now starts on the same frame.
    if (const int next = nvic.ExceptionToTake(Primask())) {
      idle_.Activity();
      exceptions_.TailChain(next, exc_return);
      nvic.Activate(next);
      if (SetVector(next)) Charge(kTailChainCycles);
      return;
    }
    problem = exceptions_.Return(exc_return);
    if (!problem) {
      Charge(kExceptionReturnCycles);
      return;
    }
  }
  if (problem->kind == armv6m::ReturnProblem::Kind::kLockup)
    Lockup(problem->what);
  else
    Fault(problem->what, problem->pc);
}

// Reports the fault to the log, then enters HardFault with `return_address` stacked. If the core
// is already at a negative priority, or the frame cannot be stacked, the result is a lockup
// instead.
void ArmEngine::Fault(const std::string& what, uint32_t return_address) {
  board_.Log().Report(AccessIssue::FirmwareError, what);
  last_fault_ = what;
  // A fault while HardFault or NMI runs cannot be taken: the core locks up.
  if (board_.GetNvic().ExecutionPriority(Primask()) < 0) {
    Lockup(what + " in the " + ExceptionName(exceptions_.Ipsr()) + " handler");
    return;
  }
  std::string no_room;
  if (!EnterException(Nvic::kHardFault, return_address, &no_room)) Lockup(what + "; " + no_room);
}

void ArmEngine::Lockup(const std::string& what) {
  stopped_ = "lockup at " + FormatTime(board_.GetClock().Now()) + ": " + what;
}

void ArmEngine::RunAway(const std::string& what) {
  stopped_ = "the program ran away at " + FormatTime(board_.GetClock().Now()) + ": " + what + " (LR " +
             Hex(cpu_->Get(CpuReg::Lr)) + ")";
}

// ---------------------------------------------------------------------------
// What the core reports while it runs.

void ArmEngine::StopNow(StopCause cause) {
  // The first cause is kept: later callbacks before the emulator really stops must not hide a
  // fault behind a budget or yield stop.
  if (!batch_.cause) batch_.cause = cause;
  cpu_->Stop();
}

// Clears the request even when nothing is due; a later bus access or unmasking block sets it
// again. The cheap test for pending interrupts spares most calls the priority search.
bool ArmEngine::IrqDue() {
  batch_.check_irq = false;
  const Nvic& nvic = board_.GetNvic();
  return nvic.AnyPendingEnabled() && nvic.ExceptionToTake(Primask()) != 0;
}

void ArmEngine::StopBeforeBlock(uint32_t addr, StopCause cause) {
  // The emulator's PC is stale here once any code hook (a breakpoint) exists:
  // FinishBatch puts it where the block that did not run begins.
  if (!batch_.cause) batch_.block_stop = addr;
  // Comes after the test of batch_.cause above, since StopNow fills that field in.
  StopNow(cause);
}

// In chip timing, a block of 3 cycles and 2 fetches with 1 wait state costs 3 + 2 * 1 = 5 CPU
// cycles; in ideal timing it costs one per instruction.
SimTime ArmEngine::BlockTicks(const BlockInfo& b) const {
  if (timing_ == CpuTiming::kIdeal) return b.instructions * board_.CycleTicks();
  return (b.cycles + b.fetches * WaitStates()) * board_.CycleTicks();
}

unsigned ArmEngine::WaitStates() const { return flash_ctrl_ ? flash_ctrl_->WaitStates() : 0; }

// What a block's end costs depends on where execution goes next, so the charge waits in after_
// until the next address is known. It is used up here and cannot be charged twice.
int ArmEngine::FollowedBy(uint32_t next) {
  if (!after_) return 0;
  const After a = *after_;
  after_.reset();
  return Transition(a, next);
}

// Gives cycles to add, or a negative number to give back. Blocks 0x100 to 0x102 and 0x102 to 0x104
// are each priced with one fetch, yet share the word at 0x100, so running on from one to the other
// returns one fetch's wait states.
int ArmEngine::Transition(const After& a, uint32_t next) const {
  if (timing_ == CpuTiming::kIdeal) return 0;
  if (a.conditional && next != a.end) return static_cast<int>(thumb::kTakenBranchExtra);
  // Straight on into the word the last fetch brought: no new fetch for its first half.
  if (a.flows_on && next == a.end && (a.end & 2)) return -static_cast<int>(priced_wait_states_);
  return 0;
}

void ArmEngine::Price(Loop& loop) {
  const thumb::CountedLoop& shape = loop.shape;
  int64_t cycles = 0;
  SimTime ticks = 0;
  loop.instructions = 0;
  for (unsigned i = 0; i < shape.block_count; i++) {
    const auto [addr, size] = shape.blocks[i];
    // Described afresh, not through Block(): that may add to loops_, which holds `loop`.
    const BlockInfo b = Describe(addr, size);
    ticks += BlockTicks(b);
    loop.instructions += b.instructions;
    // The last block is followed by the first, so the jump back to the head is part of a pass.
    const uint32_t next = shape.blocks[(i + 1) % shape.block_count].addr;
    cycles += Transition(After{addr + size, b.conditional_end, b.flows_on}, next);
  }
  // `cycles` can be negative; the unsigned sum wraps back to the right value. With 40 ticks, -2
  // cycles and 2 ticks a cycle, the result is 36.
  loop.pass = ticks + static_cast<SimTime>(cycles) * board_.CycleTicks();
  // Marks the price generation this cost belongs to; SkipPasses prices the loop again when price_
  // has moved on.
  loop.priced = price_;
}

// Called at a counted loop's head to take many passes in one go: the counter register, the time
// and the instruction count jump ahead as if the passes had run. The head and the remaining passes
// then execute normally, so the loop's exit is still the emulator's work.
void ArmEngine::SkipPasses(Loop& loop, SimTime head_cost) {
  if (!skip_loops_) return;
  const thumb::CountedLoop& shape = loop.shape;
  if (loop.priced != price_) Price(loop);
  const SimTime start = batch_.cpu_time;
  // Each pass skipped would have run in this batch: the head after them still ends before the deadline.
  if (loop.pass == 0 || batch_.deadline < start + head_cost + 2 * loop.pass) return;
  // A skipped pass would run past a breakpoint in the loop without stopping.
  for (unsigned i = 0; i < shape.block_count; i++)
    if (BreakpointIn(shape.blocks[i].addr, shape.blocks[i].size)) return;
  // With start 0, a head cost of 10, a pass of 100 and a deadline of 1000, this is 990 / 100 - 1 =
  // 8 passes. The early return above guarantees at least two passes fit, so neither subtraction
  // can wrap.
  const uint64_t room = (batch_.deadline - start - head_cost) / loop.pass - 1;
  const uint32_t counter = cpu_->Get(static_cast<CpuReg>(shape.counter));
  const uint32_t limit = shape.against_register ? cpu_->Get(static_cast<CpuReg>(shape.limit_register)) : shape.limit;
  const uint64_t passes = std::min<uint64_t>(thumb::PassesBeforeExit(shape, counter, limit), room);
  if (passes < 2) return;
  // Wraps to 32 bits as the register would: 8 passes with a step of -1 take a counter of 20 to 12.
  cpu_->Set(static_cast<CpuReg>(shape.counter), counter + static_cast<uint32_t>(passes) * shape.step);
  batch_.cpu_time += passes * loop.pass;
  batch_.instructions += passes * loop.instructions;
}

// Negative cycles are a refund, held to what lies past the clock's present time, because the clock
// cannot be turned back to a moment the devices have already seen.
void ArmEngine::ChargeInBatch(int cycles) {
  const SimTime ticks = static_cast<SimTime>(cycles < 0 ? -cycles : cycles) * board_.CycleTicks();
  if (cycles >= 0)
    batch_.cpu_time += ticks;
  else
    batch_.cpu_time -= std::min(ticks, batch_.cpu_time - board_.GetClock().Now());
}

// Decides whether the coming block may run and, if so, charges it whole. The tests that stop come
// first, so a refused block leaves the batch's cost as it was and is met again in a later batch.
void ArmEngine::OnBlock(uint32_t addr, uint32_t size) {
  Batch& batch = batch_;
  if (batch.stepping) return;
  if (batch.stop_requested || (batch.check_irq && IrqDue())) return StopBeforeBlock(addr, StopCause::kYield);
  BlockInfo& b = Block(addr, size);
  // The block does nothing but branch to itself, so just an interrupt or other outside event can
  // end it, and time can skip ahead. A breakpoint in it turns this off, so the debugger still gets
  // its stop.
  if (b.spin && idle_.Enabled() && !BreakpointIn(addr, size)) {
    batch.idle_now = true;
    return StopBeforeBlock(addr, StopCause::kIdle);
  }
  const SimTime cost = Ticks(b);
  // A batch ends before the block that would pass the next event; the first block always runs.
  if (batch.instructions > 0 && batch.cpu_time + cost > batch.deadline)
    return StopBeforeBlock(addr, StopCause::kBudget);
  // Waits until the block is sure to run: FollowedBy uses up after_, which a block refused above
  // needs when it is resumed.
  ChargeInBatch(FollowedBy(addr));
  // b.loop is the index plus one, so 0 can mean that no counted loop starts here.
  if (b.loop) SkipPasses(loops_[b.loop - 1], cost);
  batch.instructions += b.instructions;
  batch.cpu_time += cost;
  // InstructionOfAccess and UnchargeFrom walk this range when the block is cut short.
  batch.block_start = addr;
  batch.block_size = size;
  batch.access_index = 0;
  after_ = After{addr + std::max(size, 2u), b.conditional_end, b.flows_on};
  // The emulator ends a block after CPSIE and MSR: the next block sees what became due.
  if (b.unmasks) batch.check_irq = true;
}

void ArmEngine::OnStep(uint32_t addr) {
  Batch& batch = batch_;
  // The first call comes before the instruction to run, the second before the one after it, which
  // is where the step stops.
  if (++batch.step_seen > 1) return StopNow(StopCause::kStep);
  ChargeInBatch(FollowedBy(addr));
  const thumb::Insn i = thumb::Decode(addr, Half(addr), Half(addr + 2));
  batch.block_start = addr;
  batch.block_size = i.size;
  batch.access_index = 0;
  batch.instructions = 1;
  const BlockInfo one = Describe(addr, i.size);
  batch.cpu_time += BlockTicks(one);
  after_ = After{addr + i.size, i.conditional, !i.jumps};
}

// Stops ahead of the instruction at a breakpoint. resume_at_ remembers the address, so the next
// run passes it once instead of stopping at the same place without progress; coming round to it
// later stops again.
void ArmEngine::OnCodeHook(uint32_t addr) {
  if (batch_.stepping || discard_) return;
  if (std::find(breakpoints_.begin(), breakpoints_.end(), addr) == breakpoints_.end()) return;
  if (resume_at_ == addr) {
    resume_at_.reset();
    return;
  }
  at_breakpoint_ = true;
  idle_.Activity();  // a debugger stop: the waiting starts over
  // The breakpoint may lie inside a block that is already charged; FinishBatch gives back the part
  // from here on.
  batch_.mid_stop = addr;
  resume_at_ = addr;
  StopNow(StopCause::kBreakpoint);
}

void ArmEngine::OnCpuException(uint32_t number) {
  batch_.cpu_exception = number;
  StopNow(StopCause::kException);
}

void ArmEngine::OnAccess(bool write, uint32_t addr, unsigned size) {
  // Counted before the tests below, because a fault is traced to its instruction by this number.
  ++batch_.access_index;
  if (discard_) return;
  // For sizes that are powers of two: a 4-byte access to an address ending in 2 leaves 2 & 3 = 2,
  // and ARMv6-M faults on it.
  if (addr & (size - 1)) {
    return AccessFault("unaligned " + std::to_string(size) + "-byte " + (write ? "write to " : "read of ") + Hex(addr));
  }
  if (Map::InRam(addr)) {
    if (!write && addr == tick_addr_) TickRead();
    return;
  }
  if (Map::InFlash(addr)) {
    if (write) return AccessFault("write to flash at " + Hex(addr));
    // A constant read from flash waits for it as a fetch does.
    if (timing_ == CpuTiming::kChip) ChargeInBatch(static_cast<int>(WaitStates()));
    return;
  }
  // Inside the bus windows, ReadIo and WriteIo ask the bus.
  if (!InBusWindow(addr)) AccessFault(std::string(write ? "write to " : "read of ") + "unmapped address " + Hex(addr));
}

void ArmEngine::OnUnmapped(bool write, uint32_t addr, unsigned size) {
  if (batch_.fault) return;  // already seen by OnAccess
  ++batch_.access_index;
  AccessFault(std::string(write ? "write to " : "read of ") + "unmapped address " + Hex(addr));
}

// Records the fault and asks for a stop. The emulator may still carry out accesses before it
// halts; discard_ makes those read 0 and write nothing, so the rest of the block cannot touch RAM
// or a device.
void ArmEngine::AccessFault(const std::string& what) {
  batch_.fault = PendingFault{what, batch_.access_index};
  discard_ = true;
  StopNow(StopCause::kFault);
}

uint32_t ArmEngine::ReadIo(uint32_t addr, unsigned size) {
  if (discard_) return 0;
  if (Map::InRam(addr, size)) {
    // Starts at zero so that a byte or halfword read comes back zero-extended.
    uint32_t v = 0;
    std::memcpy(&v, &ram_[addr - Map::kRamBase], size);
    return v;
  }
  if (!board_.GetBus().Find(addr)) {
    AccessFault("read of unmapped address " + Hex(addr));
    return 0;
  }
  // The device must see the batch's time, not the clock of the last event. The current block is
  // already charged whole, so this is the time at its end.
  SyncClock();
  const uint32_t v = board_.GetBus().Read(addr, size);
  idle_.RegisterRead(addr, v);
  AfterBusAccess();
  return v;
}

void ArmEngine::WriteIo(uint32_t addr, uint32_t value, unsigned size) {
  if (discard_) return;
  if (Map::InRam(addr, size)) {
    uint8_t* at = &ram_[addr - Map::kRamBase];
    // A static variable that changes: the program did something (its stack comes and goes).
    if (addr < statics_end_ && std::memcmp(at, &value, size) != 0) idle_.Activity();
    std::memcpy(at, &value, size);
    return;
  }
  uint32_t offset = 0;
  const Device* device = board_.GetBus().Find(addr, &offset);
  if (!device) return AccessFault("write to unmapped address " + Hex(addr));
  SyncClock();
  // Asked before the bus write, which still takes place; the idle skip waits for the next block.
  if (idle_.Write(device, offset, value)) {
    batch_.idle_now = true;
    StopAtNextBlock();
  }
  board_.GetBus().Write(addr, value, size);
  AfterBusAccess();
}

void ArmEngine::SyncClock() {
  Clock& clock = board_.GetClock();
  if (batch_.cpu_time > clock.Now()) clock.AdvanceTo(batch_.cpu_time);
}

void ArmEngine::AfterBusAccess() {
  // The access may have raised or enabled an interrupt, or scheduled an event, or set the flash's wait states.
  batch_.check_irq = true;
  // The access may have scheduled an event sooner than the batch's deadline. The deadline can move
  // earlier here, never later.
  batch_.deadline = std::min(batch_.deadline, board_.GetClock().NextEventTime());
  Reprice();
}

// price_ is a generation number: raising it makes stored costs stale at once, and they are worked
// out again when next needed.
void ArmEngine::Reprice() {
  const unsigned wait_states = WaitStates();
  const SimTime cycle = board_.CycleTicks();
  if (wait_states == priced_wait_states_ && cycle == priced_cycle_) return;
  priced_wait_states_ = wait_states;
  priced_cycle_ = cycle;
  ++price_;
}

// The program has read its tick variable from RAM; repeated reads are how the idle detector can
// tell a loop that waits for time to pass.
void ArmEngine::TickRead() {
  uint32_t tick = 0;
  LoadWord(tick_addr_, tick);
  if (idle_.TickRead(tick)) {
    // Nothing can change before the next event.
    batch_.idle_now = true;
    StopAtNextBlock();
  }
}

// ---------------------------------------------------------------------------
// Blocks and instructions.

ArmEngine::BlockInfo ArmEngine::Describe(uint32_t addr, uint32_t size) const {
  // A size under 2 is taken as one halfword, so at least one instruction is decoded.
  const uint32_t end = addr + std::max(size, 2u);
  unsigned n = 0, cycles = 0;
  bool unmasks = false, spin = true, conditional = false, flows_on = true;
  for (uint32_t a = addr; a < end;) {
    const thumb::Insn i = thumb::Decode(a, Half(a), Half(a + 2));
    const bool last = a + i.size >= end;
    n++;
    cycles += i.cycles;
    unmasks |= i.unmasks;
    if (last) {
      conditional = i.conditional;
      flows_on = !i.jumps;
    }
    // A spin block is NOPs followed by a branch to the block's own start; other instructions rule
    // it out.
    if (last ? !(i.branch && i.target == addr) : !i.nop) spin = false;
    a += i.size;
  }
  // The core fetches 32-bit words: every word the block's code touches is one fetch.
  const unsigned fetches = (end - 1) / 4 - addr / 4 + 1;
  // As an example of the fetch count, 4 bytes at 0x102 touch the words at 0x100 and 0x104, which
  // makes two.
  return BlockInfo{static_cast<uint16_t>(size), static_cast<uint16_t>(n), static_cast<uint16_t>(cycles),
                   static_cast<uint16_t>(fetches), unmasks, spin, conditional, flows_on};
}

ArmEngine::BlockInfo& ArmEngine::DescribeBlock(uint32_t addr, uint32_t size) {
  if (!Map::InFlash(addr, std::max(size, 2u))) {
    outside_ = BlockInfo{2, 1, 1, 1, false, false, false, false};
    return outside_;
  }
  BlockInfo& b = blocks_[(addr - Map::kFlashBase) / 2];
  b = Describe(addr, size);
  if (const auto loop = thumb::FindCountedLoop(addr, [this](uint32_t a) { return Half(a); });
      loop && loop->blocks[0].size == size) {
    // An entry for the same head is reused, and entries are not removed here, so the indices kept
    // in blocks_ stay valid.
    auto same = std::find_if(loops_.begin(), loops_.end(), [addr](const Loop& l) { return l.shape.blocks[0].addr == addr; });
    if (same == loops_.end()) same = loops_.insert(loops_.end(), Loop{});
    *same = Loop{*loop};  // the code may have changed since (a debugger's write)
    b.loop = static_cast<uint16_t>(same - loops_.begin() + 1);
  }
  return b;
}

// Adds up the accesses of the block's instructions until the wanted one is reached. With counts of
// 1, 0 and 3, access 3 belongs to the third instruction, where the sum goes from 1 to 4.
uint32_t ArmEngine::InstructionOfAccess(unsigned access) const {
  unsigned seen = 0;
  const uint32_t end = batch_.block_start + std::max(batch_.block_size, 2u);
  for (uint32_t a = batch_.block_start; a < end;) {
    const thumb::Insn i = thumb::Decode(a, Half(a), Half(a + 2));
    seen += i.accesses;
    if (seen >= access) return a;
    a += i.size;
  }
  return batch_.block_start;
}

// Takes back the charge for the part of the block from `addr` on, which did not run. If the whole
// block cost 10 cycles and the part before `addr` 4, then 6 are returned. An address outside the
// current block changes nothing.
void ArmEngine::UnchargeFrom(uint32_t addr) {
  Batch& batch = batch_;
  const uint32_t start = batch.block_start, end = start + batch.block_size;
  if (addr < start || addr >= end) return;
  // What the whole block was charged, less what ran before addr.
  const BlockInfo whole = Describe(start, batch.block_size);
  BlockInfo ran{};
  if (addr > start) ran = Describe(start, addr - start);
  const unsigned n = static_cast<unsigned>(std::min<uint64_t>(whole.instructions - ran.instructions, batch.instructions));
  batch.instructions -= n;
  ChargeInBatch(-static_cast<int>((BlockTicks(whole) - BlockTicks(ran)) / board_.CycleTicks()));
  // The block's end was not reached, so there is no branch or shared fetch left to settle.
  after_.reset();
}

// Gives 0 outside flash, so decoding may look one halfword past the last instruction.
uint16_t ArmEngine::Half(uint32_t addr) const {
  if (!Map::InFlash(addr, 2)) return 0;
  const size_t i = addr - Map::kFlashBase;
  return static_cast<uint16_t>(flash_[i] | (flash_[i + 1] << 8));
}

uint32_t ArmEngine::FlashWord(uint32_t addr) const {
  uint32_t v = 0;
  if (Map::InFlash(addr, 4)) std::memcpy(&v, &flash_[addr - Map::kFlashBase], 4);
  return v;
}

bool ArmEngine::LoadWord(uint32_t addr, uint32_t& value) const {
  if (!Map::InRam(addr, 4)) return false;
  std::memcpy(&value, &ram_[addr - Map::kRamBase], 4);
  return true;
}

bool ArmEngine::StoreWord(uint32_t addr, uint32_t value) {
  if (!Map::InRam(addr, 4)) return false;
  std::memcpy(&ram_[addr - Map::kRamBase], &value, 4);
  return true;
}

// ---------------------------------------------------------------------------
// The debugger's view.

uint32_t ArmEngine::ReadRegister(int n) {
  if (n == kXpsr) return exceptions_.Xpsr();
  // An unknown register number reads as 0 rather than reaching the emulator.
  if (n < 0 || n > 15) return 0;
  return cpu_->Get(static_cast<CpuReg>(n));
}

void ArmEngine::WriteRegister(int n, uint32_t value) {
  if (n == kXpsr) {
    // A debugger can change the flags, but not the exception number, and the Thumb bit stays set
    // because the core cannot run without it.
    cpu_->Set(CpuReg::Xpsr, (value & armv6m::kFlagBits) | kThumbBit);
  } else if (n == 15) {
    cpu_->Set(CpuReg::Pc, value & ~1u);
    // PC was moved by hand, so a breakpoint at the new address must stop.
    resume_at_.reset();
  } else if (n >= 0 && n < 15) {
    cpu_->Set(static_cast<CpuReg>(n), value);
  }
}

// Serves RAM and flash, and the range has to lie within one of them. Device registers are refused,
// so a debugger's look at memory has no side effects on a part. The length is compared at full
// width too, since the cast would turn 0x100000004 into 4.
bool ArmEngine::ReadMemory(uint32_t addr, size_t len, uint8_t* out) const {
  if (Map::InRam(addr, static_cast<uint32_t>(len)) && len <= Map::kRamSize) {
    std::memcpy(out, &ram_[addr - Map::kRamBase], len);
    return true;
  }
  if (Map::InFlash(addr, static_cast<uint32_t>(len)) && len <= Map::kFlashSize) {
    std::memcpy(out, &flash_[addr - Map::kFlashBase], len);
    return true;
  }
  return false;
}

// Unlike the program, whose writes to flash fault in OnAccess, a debugger may change flash here.
bool ArmEngine::WriteMemory(uint32_t addr, size_t len, const uint8_t* data) {
  if (Map::InRam(addr, static_cast<uint32_t>(len)) && len <= Map::kRamSize) {
    std::memcpy(&ram_[addr - Map::kRamBase], data, len);
    return true;
  }
  if (Map::InFlash(addr, static_cast<uint32_t>(len)) && len <= Map::kFlashSize) {
    std::memcpy(&flash_[addr - Map::kFlashBase], data, len);
    // The code there changed: drop what was translated and decoded of it.
    cpu_->Invalidate(addr & ~1u, static_cast<uint32_t>(addr + len + 1));
    // One entry per halfword, starting at the even address that contains the first changed byte.
    for (uint32_t a = addr & ~1u; a < addr + len; a += 2) blocks_[(a - Map::kFlashBase) / 2] = BlockInfo{};
    return true;
  }
  return false;
}

bool ArmEngine::BreakpointIn(uint32_t addr, uint32_t size) const {
  // Unsigned difference again: a breakpoint below `addr` wraps to a large number and does not
  // match.
  for (uint32_t b : breakpoints_)
    if (b - addr < std::max(size, 2u)) return true;
  return false;
}

void ArmEngine::SetBreakpoint(uint32_t addr, bool on) {
  // The Thumb bit is cleared, so a function's symbol value and its real address name the same
  // breakpoint.
  addr &= ~1u;
  auto it = std::find(breakpoints_.begin(), breakpoints_.end(), addr);
  if (on && it == breakpoints_.end()) breakpoints_.push_back(addr);
  if (!on && it != breakpoints_.end()) breakpoints_.erase(it);
  cpu_->SetCodeHook(addr, on);
}

}  // namespace board
