/*
 * Runs a Thumb firmware image in the emulator batch by batch and adds simulated time, exceptions,
 * sleep and faults around it. RunUntil takes a due exception or starts a batch; during the batch,
 * callbacks charge blocks, check accesses and serve RAM and devices. A callback that must end the
 * batch records why and asks for a stop, and FinishBatch then settles the clock, the PC and the
 * exception state. Within a batch cpu_time_ runs ahead of the board's clock, which catches up
 * before a device is accessed. Once stopped_ holds a message, RunUntil and Step execute no more
 * code.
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

// The unsigned subtraction wraps for an address below the base, so one comparison checks both
// ends: 0x2FFFFFFF - 0x30000000 is 0xFFFFFFFF, which is not below the window's size.
bool InBusWindow(uint32_t addr) {
  for (const BusWindow& w : kBusWindows)
    if (addr - w.base < w.size) return true;
  return false;
}

constexpr uint32_t kExcReturnHandler = 0xFFFFFFF1, kExcReturnThreadMsp = 0xFFFFFFF9, kExcReturnThreadPsp = 0xFFFFFFFD;
constexpr uint32_t kThumbBit = 1u << 24, kRealignBit = 1u << 9, kFlagBits = 0xF0000000u;
constexpr uint32_t kNoAddress = 1;  // never an instruction address
// In frame order, at offsets 0 to 20; the return address and xPSR follow at 24 and 28.
constexpr CpuReg kStacked[6] = {CpuReg::R0, CpuReg::R1, CpuReg::R2, CpuReg::R3, CpuReg::R12, CpuReg::Lr};

std::string ExceptionName(int exc) {
  switch (exc) {
    case 1: return "Reset";
    case Nvic::kNmi: return "NMI";
    case Nvic::kHardFault: return "HardFault";
    case Nvic::kSvc: return "SVCall";
    case Nvic::kPendSv: return "PendSV";
    case Nvic::kSysTick: return "SysTick";
    default: return exc >= 16 ? "interrupt " + std::to_string(exc - 16) : "exception " + std::to_string(exc);
  }
}
}  // namespace

std::unique_ptr<ArmEngine> ArmEngine::Load(Board& board, const std::string& elf_path, std::string& error) {
  auto image = ArmImage::Load(elf_path, error);
  if (!image) return nullptr;
  std::unique_ptr<ArmEngine> engine(new ArmEngine(board, std::move(image)));
  if (!engine->Start(error)) return nullptr;
  return engine;
}

// The reset callback given to the board holds a weak pointer to self_, so it does nothing once the
// engine is gone. blocks_ has one entry for each halfword of flash, since a Thumb block can start
// at any of them.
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
  if (tick && Map::InRam(static_cast<uint32_t>(*tick), 4)) tick_addr_ = static_cast<uint32_t>(*tick);
  const auto ebss = SymbolAddress("_ebss");
  // _ebss lies one past the last static byte. The byte before it is tested, because statics that
  // fill RAM to its end put _ebss itself outside.
  if (ebss && Map::InRam(static_cast<uint32_t>(*ebss) - 1, 1)) statics_end_ = static_cast<uint32_t>(*ebss);
  idle_.SetStaticsWatched(statics_end_ != 0);
  // A reset can arrive while the emulator is inside a block, so it is only flagged here. discard_
  // turns the remaining accesses of that block into no-ops, and RunUntil or Step calls Reset once
  // the batch is over.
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
  // For a static variable named counter this looks up _ZL7counter.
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
    // Reset can itself stop the engine when the reset vector is bad, so stopped_ is tested again.
    if (!stopped_.empty() || clock.Now() >= until) break;
    if (sleeping_) {
      Sleep(until);
      continue;
    }
    if (TakeException()) continue;
    // Ending at the next event lets devices act on time and raise interrupts before more code
    // runs.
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
    // The limit of one simulated second returns control to the debugger when nothing wakes the
    // core.
    Sleep(board_.GetClock().Now() + Seconds(1));
    if (sleeping_ || restart_) return;
    // Entering the handler is the whole step. With PRIMASK set the core wakes without an exception
    // to take, and the step runs the instruction after the WFI.
    if (TakeException()) return;
  }
  until_ = std::numeric_limits<SimTime>::max();
  RunBatch(until_, true);
}

// Puts the core's registers and the engine's run state back to their reset values. RAM keeps its
// contents, as a chip reset does not erase it.
void ArmEngine::Reset() {
  restart_ = false;
  discard_ = false;
  sleeping_ = false;
  ipsr_ = 0;
  resume_at_ = kNoAddress;
  idle_.Reset();
  for (int r = static_cast<int>(CpuReg::R0); r <= static_cast<int>(CpuReg::R12); r++)
    cpu_->Set(static_cast<CpuReg>(r), 0);
  cpu_->Set(CpuReg::Control, 0);
  cpu_->Set(CpuReg::Primask, 0);
  cpu_->Set(CpuReg::Psp, 0);
  cpu_->Set(CpuReg::Msp, FlashWord(Map::kFlashBase) & ~3u);
  cpu_->Set(CpuReg::Lr, 0xFFFFFFFF);
  cpu_->Set(CpuReg::Xpsr, kThumbBit);
  SetVector(1);  // the reset vector
}

// Entry n of the vector table is the word at n * 4, so HardFault (3) is read at offset 12. Bit 0
// must be set, since this core runs Thumb code alone, and is removed for the PC. False means the
// engine has stopped.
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
  deadline_ = deadline;
  cpu_time_ = board_.GetClock().Now();
  batch_instructions_ = 0;
  stop_requested_ = check_irq_ = idle_now_ = false;
  cause_ = StopCause::kNone;
  cpu_exception_ = 0;
  fault_.reset();
  block_start_ = block_size_ = 0;
  access_index_ = 0;
  mid_stop_ = kNoAddress;
  block_stop_ = kNoAddress;
  stepping_ = step;
  step_seen_ = 0;
  if (step) cpu_->SetStepping(true, Map::kFlashBase, Map::kFlashBase + Map::kFlashSize);
  std::string why;
  const UnicornCpu::RunEnd end = cpu_->Run(cpu_->Get(CpuReg::Pc), why);
  if (step) {
    cpu_->SetStepping(false, Map::kFlashBase, Map::kFlashBase + Map::kFlashSize);
    stepping_ = false;
    idle_now_ = false;  // a debugger's step never skips time
  }
  FinishBatch(end, why);
}

// Settles a batch in a fixed order. The cost of instructions that did not run is taken back first,
// because the clock moves next and cannot return. Then a fault goes before any other cause, as the
// instruction that raised it did not complete.
void ArmEngine::FinishBatch(UnicornCpu::RunEnd end, const std::string& why) {
  uint32_t fault_insn = 0;
  if (fault_) {
    fault_insn = InstructionOfAccess(fault_->access);
    UnchargeFrom(fault_insn);  // the faulting instruction did not complete
  } else if (mid_stop_ != kNoAddress) {
    UnchargeFrom(mid_stop_);
  }
  instructions_ += batch_instructions_;
  Clock& clock = board_.GetClock();
  // cpu_time_ can be behind the clock here: a device access synced the clock to the end of its
  // block, and a stop inside that block then took time back.
  if (cpu_time_ > clock.Now()) clock.AdvanceTo(cpu_time_);
  if (restart_) return;  // the chip was reset meanwhile
  discard_ = false;

  if (fault_) {
    cpu_->Set(CpuReg::Pc, fault_insn);
    Fault("HardFault: " + fault_->what + " by " + thumb::Describe(Half(fault_insn), Half(fault_insn + 2)) +
              " at PC " + Hex(fault_insn),
          fault_insn);
    return;
  }
  if (block_stop_ != kNoAddress) cpu_->Set(CpuReg::Pc, block_stop_);
  const uint32_t pc = cpu_->Get(CpuReg::Pc);
  if (cause_ == StopCause::kException) {
    switch (cpu_exception_) {
      // Bit 0 is put back to rebuild the value branched to: 0xFFFFFFF8 becomes 0xFFFFFFF9.
      case UnicornCpu::kExcReturn: ReturnFromException(pc | 1u); return;
      // The PC is already past the two-byte SVC, so it is the return address, and pc - 2 is the
      // SVC itself.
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
      default: RunAway("the core raised exception " + std::to_string(cpu_exception_) + " at PC " + Hex(pc)); return;
    }
  }
  switch (end) {
    case UnicornCpu::RunEnd::kStopped:
      // Idle, unless an interrupt is due already: that runs first.
      if (idle_now_ && !board_.GetNvic().ExceptionToTake(Primask())) SkipIdle(until_);
      // With a cause recorded, a callback asked for this stop and nothing is left to settle.
      if (cause_ != StopCause::kNone) return;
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
      if (!(cpu_->Get(CpuReg::Xpsr) & kThumbBit))
        RunAway("branched to " + Hex(pc) + " without the Thumb bit");
      else
        RunAway("undefined instruction " + thumb::Describe(Half(pc), Half(pc + 2)) + " at PC " + Hex(pc));
      return;
    case UnicornCpu::RunEnd::kOther: RunAway("the emulator stopped (" + why + ") at PC " + Hex(pc)); return;
  }
}

// Runs events one at a time until an interrupt is pending and enabled or a reset is requested. If
// no event is left before the limit, the clock moves there and the core stays asleep, so a later
// call goes on waiting.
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

// Stacks the interrupted context, switches to the handler's state and loads its vector. False
// means the frame did not fit in RAM and no register was changed; the reason goes to no_room if
// given, otherwise the core locks up. A bad vector still returns true, with stopped_ set.
bool ArmEngine::EnterException(int exception, uint32_t return_address, std::string* no_room) {
  const uint32_t control = cpu_->Get(CpuReg::Control);
  const bool on_psp = ipsr_ == 0 && (control & 2);
  const uint32_t sp = cpu_->Get(CpuReg::Sp);
  // Eight words on an 8-byte aligned stack; xPSR bit 9 says a word was skipped.
  const uint32_t frame = (sp - 32) & ~7u;
  if (!Map::InRam(frame, 32)) {
    const std::string why = "no room for the frame of " + ExceptionName(exception) + ": SP is " + Hex(sp);
    if (no_room)
      *no_room = why;
    else
      Lockup(why);
    return false;
  }
  for (int i = 0; i < 6; i++) SetRamWord(frame + 4 * i, cpu_->Get(kStacked[i]));
  SetRamWord(frame + 24, return_address & ~1u);
  // An SP ending in 0xFFC gives a frame at 0xFD8 and sets bit 9, because sp & 4 is not zero. The
  // return then adds 32 + 4 and is back at 0xFFC.
  SetRamWord(frame + 28, (cpu_->Get(CpuReg::Xpsr) & kFlagBits) | kThumbBit | ((sp & 4) ? kRealignBit : 0) |
                             static_cast<uint32_t>(ipsr_));
  // Must come before CONTROL changes: SP still means the interrupted stack here, so a thread on
  // PSP gets its PSP moved. With the order swapped, the main stack pointer would be overwritten.
  cpu_->Set(CpuReg::Sp, frame);
  cpu_->Set(CpuReg::Lr, ipsr_ ? kExcReturnHandler : on_psp ? kExcReturnThreadPsp : kExcReturnThreadMsp);
  if (on_psp) cpu_->Set(CpuReg::Control, control & ~2u);  // handlers run on the main stack
  ipsr_ = exception;
  idle_.Activity();
  board_.GetNvic().Activate(exception);
  sleeping_ = false;
  resume_at_ = kNoAddress;
  if (SetVector(exception)) Charge(kExceptionEntryCycles);
  return true;
}

void ArmEngine::ReturnFromException(uint32_t exc_return) {
  if (ipsr_ == 0) {
    Fault("HardFault: branch to " + Hex(exc_return) + " (an EXC_RETURN value) in Thread mode", exc_return & ~1u);
    return;
  }
  if (exc_return != kExcReturnHandler && exc_return != kExcReturnThreadMsp && exc_return != kExcReturnThreadPsp) {
    Fault("HardFault: exception return with the invalid EXC_RETURN " + Hex(exc_return), exc_return & ~1u);
    return;
  }
  Nvic& nvic = board_.GetNvic();
  // The finished handler must be inactive before the next exception is looked for, or its own
  // priority would hold back others of the same level.
  nvic.Deactivate(ipsr_);
  // Tail-chaining: a pending exception that may run now starts on the same frame.
  if (const int next = nvic.ExceptionToTake(Primask())) {
    idle_.Activity();
    ipsr_ = next;
    nvic.Activate(next);
    // LR still describes the frame left on the stack, so the last handler of the chain unstacks it
    // correctly.
    cpu_->Set(CpuReg::Lr, exc_return);
    if (SetVector(next)) Charge(kTailChainCycles);
    return;
  }
  const bool to_psp = exc_return == kExcReturnThreadPsp;
  const uint32_t frame = cpu_->Get(to_psp ? CpuReg::Psp : CpuReg::Msp);
  if (!Map::InRam(frame, 32)) {
    Lockup(std::string("exception return finds no frame: ") + (to_psp ? "PSP" : "MSP") + " is " + Hex(frame));
    return;
  }
  for (int i = 0; i < 6; i++) cpu_->Set(kStacked[i], RamWord(frame + 4 * i));
  const uint32_t pc = RamWord(frame + 24), psr = RamWord(frame + 28);
  const uint32_t sp = frame + 32 + ((psr & kRealignBit) ? 4 : 0);
  if (to_psp) {
    // Entry cleared this bit for the handler, so a thread on the process stack needs it set again.
    cpu_->Set(CpuReg::Control, cpu_->Get(CpuReg::Control) | 2u);
    cpu_->Set(CpuReg::Psp, sp);
  } else {
    cpu_->Set(CpuReg::Msp, sp);
  }
  cpu_->Set(CpuReg::Xpsr, (psr & kFlagBits) | kThumbBit);
  ipsr_ = static_cast<int>(psr & 0x3F);
  cpu_->Set(CpuReg::Pc, pc & ~1u);
  // The returned-to context is already restored, so the HardFault stacks that context and not the
  // handler's.
  if (!(psr & kThumbBit)) {
    Fault("HardFault: exception return to " + Hex(pc) + " with the Thumb bit of the stacked xPSR clear", pc);
    return;
  }
  Charge(kExceptionReturnCycles);
}

// Reports a firmware fault and enters HardFault with return_address as the stacked PC. When the
// handler cannot be entered the core locks up, and the message keeps the original fault together
// with the reason.
void ArmEngine::Fault(const std::string& what, uint32_t return_address) {
  board_.Log().Report(AccessIssue::FirmwareError, what);
  last_fault_ = what;
  // A fault while HardFault or NMI runs cannot be taken: the core locks up.
  if (board_.GetNvic().ExecutionPriority(Primask()) < 0) {
    Lockup(what + " in the " + ExceptionName(ipsr_) + " handler");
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
  // The first cause wins, so a later callback in the same batch cannot hide why it stopped.
  if (cause_ == StopCause::kNone) cause_ = cause;
  cpu_->Stop();
}

// Clearing the flag limits this check to the blocks that follow a bus access or an unmasking
// instruction. The pending test comes first and avoids reading PRIMASK when nothing waits.
bool ArmEngine::IrqDue() {
  check_irq_ = false;
  const Nvic& nvic = board_.GetNvic();
  return nvic.AnyPendingEnabled() && nvic.ExceptionToTake(Primask()) != 0;
}

void ArmEngine::StopBeforeBlock(uint32_t addr, StopCause cause) {
  // The emulator's PC is stale here once any code hook (a breakpoint) exists:
  // FinishBatch puts it where the block that did not run begins.
  if (cause_ == StopCause::kNone) block_stop_ = addr;
  StopNow(cause);
}

// Decides before a block runs whether it may. A refused block costs nothing; an accepted one is
// charged in full up front, and UnchargeFrom takes back the rest if it is cut short.
void ArmEngine::OnBlock(uint32_t addr, uint32_t size) {
  if (stepping_) return;
  if (stop_requested_ || (check_irq_ && IrqDue())) return StopBeforeBlock(addr, StopCause::kYield);
  const BlockInfo& b = Block(addr, size);
  if (b.spin && idle_.Enabled()) {
    idle_now_ = true;
    return StopBeforeBlock(addr, StopCause::kIdle);
  }
  // If the first block were held to the deadline too, a block longer than the time left would be
  // refused in each new batch and RunUntil would make no progress.
  const SimTime cost = b.instructions * board_.CycleTicks();
  // A batch ends before the block that would pass the next event; the first block always runs.
  if (batch_instructions_ > 0 && cpu_time_ + cost > deadline_) return StopBeforeBlock(addr, StopCause::kBudget);
  batch_instructions_ += b.instructions;
  cpu_time_ += cost;
  block_start_ = addr;
  block_size_ = size;
  access_index_ = 0;
  // The emulator ends a block after CPSIE and MSR: the next block sees what became due.
  if (b.unmasks) check_irq_ = true;
}

// The first call describes the instruction to be stepped as a block of its own, so a fault in it
// can be located, and charges one cycle. The second call comes before the next instruction and
// stops there.
void ArmEngine::OnStep(uint32_t addr) {
  if (++step_seen_ > 1) return StopNow(StopCause::kStep);
  block_start_ = addr;
  block_size_ = thumb::Decode(addr, Half(addr), Half(addr + 2)).size;
  access_index_ = 0;
  batch_instructions_ = 1;
  cpu_time_ += board_.CycleTicks();
}

void ArmEngine::OnCodeHook(uint32_t addr) {
  if (stepping_ || discard_) return;
  if (std::find(breakpoints_.begin(), breakpoints_.end(), addr) == breakpoints_.end()) return;
  // Lets the breakpoint the engine last stopped at pass once; otherwise continuing would stop at
  // the same instruction again.
  if (addr == resume_at_) {
    resume_at_ = kNoAddress;
    return;
  }
  at_breakpoint_ = true;
  idle_.Activity();  // a debugger stop: the waiting starts over
  // OnBlock charged the whole block, so FinishBatch needs this address to take back the
  // instructions from here on.
  mid_stop_ = addr;
  resume_at_ = addr;
  StopNow(StopCause::kBreakpoint);
}

void ArmEngine::OnCpuException(uint32_t number) {
  cpu_exception_ = number;
  StopNow(StopCause::kException);
}

void ArmEngine::OnAccess(bool write, uint32_t addr, unsigned size) {
  ++access_index_;
  if (discard_) return;
  // Works because sizes are powers of two: for a word at an address ending in 2, 2 & 3 is not
  // zero.
  if (addr & (size - 1)) {
    return AccessFault("unaligned " + std::to_string(size) + "-byte " + (write ? "write to " : "read of ") + Hex(addr));
  }
  if (Map::InRam(addr)) {
    if (!write && addr == tick_addr_) TickRead();
    return;
  }
  if (Map::InFlash(addr)) {
    if (write) AccessFault("write to flash at " + Hex(addr));
    return;
  }
  // Inside the bus windows, ReadIo and WriteIo ask the bus.
  if (!InBusWindow(addr)) AccessFault(std::string(write ? "write to " : "read of ") + "unmapped address " + Hex(addr));
}

void ArmEngine::OnUnmapped(bool write, uint32_t addr, unsigned size) {
  if (fault_) return;  // already seen by OnAccess
  ++access_index_;
  AccessFault(std::string(write ? "write to " : "read of ") + "unmapped address " + Hex(addr));
}

// Notes which access of the block failed and silences those after it until the stop takes effect.
// HardFault is entered later, in FinishBatch, when the registers have settled.
void ArmEngine::AccessFault(const std::string& what) {
  fault_ = PendingFault{what, access_index_};
  discard_ = true;
  StopNow(StopCause::kFault);
}


uint32_t ArmEngine::ReadIo(uint32_t addr, unsigned size) {
  if (discard_) return 0;
  if (Map::InRam(addr, size)) {
    uint32_t v = 0;
    std::memcpy(&v, &ram_[addr - Map::kRamBase], size);
    return v;
  }
  if (!board_.GetBus().Find(addr)) {
    AccessFault("read of unmapped address " + Hex(addr));
    return 0;
  }
  // The device sees the time at the end of the current block, since OnBlock has charged that block
  // already.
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
  WriteSeen(device, offset, value);
  if (device->IsQuietWrite(offset, value) && idle_.QuietWrite()) {
    idle_now_ = true;
    StopAtNextBlock();
  }
  board_.GetBus().Write(addr, value, size);
  AfterBusAccess();
}

void ArmEngine::SyncClock() {
  Clock& clock = board_.GetClock();
  if (cpu_time_ > clock.Now()) clock.AdvanceTo(cpu_time_);
}

void ArmEngine::AfterBusAccess() {
  // The access may have raised or enabled an interrupt, or scheduled an event.
  check_irq_ = true;
  // The deadline can only move closer, so an event this access scheduled ends the batch in time.
  deadline_ = std::min(deadline_, board_.GetClock().NextEventTime());
}

void ArmEngine::TickRead() {
  if (idle_.TickRead(RamWord(tick_addr_))) {
    // Nothing can change before the next event.
    idle_now_ = true;
    StopAtNextBlock();
  }
}

// ---------------------------------------------------------------------------
// Blocks and instructions.

const ArmEngine::BlockInfo& ArmEngine::Block(uint32_t addr, uint32_t size) {
  static const BlockInfo kOutside{2, 1, false, false};
  if (!Map::InFlash(addr, std::max(size, 2u))) return kOutside;
  BlockInfo& b = blocks_[(addr - Map::kFlashBase) / 2];
  // Zero instructions marks an empty entry. The size must match as well, because blocks of
  // different lengths can start at one address.
  if (b.instructions && b.size == size) return b;
  const uint32_t end = addr + std::max(size, 2u);
  unsigned n = 0;
  bool unmasks = false, spin = true;
  for (uint32_t a = addr; a < end;) {
    const thumb::Insn i = thumb::Decode(a, Half(a), Half(a + 2));
    const bool last = a + i.size >= end;
    n++;
    unmasks |= i.unmasks;
    // A spin block is nothing but NOPs and a final branch to its own start. Two NOPs and a branch
    // to the first qualify; one ADD among them does not, because the loop then changes something.
    if (last ? !(i.branch && i.target == addr) : !i.nop) spin = false;
    a += i.size;
  }
  b = BlockInfo{static_cast<uint16_t>(size), static_cast<uint16_t>(n), unmasks, spin};
  return b;
}

// Adds up the accesses of the block's instructions until the wanted one is covered. With 1, 0 and
// 3 accesses, access 3 gives sums of 1, 1 and 4, so the third instruction is returned.
uint32_t ArmEngine::InstructionOfAccess(unsigned access) const {
  unsigned seen = 0;
  const uint32_t end = block_start_ + std::max(block_size_, 2u);
  for (uint32_t a = block_start_; a < end;) {
    const thumb::Insn i = thumb::Decode(a, Half(a), Half(a + 2));
    seen += i.accesses;
    if (seen >= access) return a;
    a += i.size;
  }
  return block_start_;
}

// Takes back the cost from addr to the end of the current block: stopping at the fourth of five
// instructions returns two. An address outside the block changes nothing, and the cap keeps the
// unsigned count from wrapping.
void ArmEngine::UnchargeFrom(uint32_t addr) {
  const uint32_t end = block_start_ + block_size_;
  if (addr < block_start_ || addr >= end) return;
  unsigned n = 0;
  for (uint32_t a = addr; a < end; a += thumb::Decode(a, Half(a), Half(a + 2)).size) n++;
  n = static_cast<unsigned>(std::min<uint64_t>(n, batch_instructions_));
  batch_instructions_ -= n;
  cpu_time_ -= n * board_.CycleTicks();
}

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

uint32_t ArmEngine::RamWord(uint32_t addr) const {
  uint32_t v = 0;
  if (Map::InRam(addr, 4)) std::memcpy(&v, &ram_[addr - Map::kRamBase], 4);
  return v;
}

void ArmEngine::SetRamWord(uint32_t addr, uint32_t value) {
  if (Map::InRam(addr, 4)) std::memcpy(&ram_[addr - Map::kRamBase], &value, 4);
}

// ---------------------------------------------------------------------------
// The debugger's view.

uint32_t ArmEngine::ReadRegister(int n) {
  // The exception number comes from ipsr_, because the engine and not the emulator keeps track of
  // exceptions.
  if (n == kXpsr) return (cpu_->Get(CpuReg::Xpsr) & kFlagBits) | kThumbBit | static_cast<uint32_t>(ipsr_);
  if (n < 0 || n > 15) return 0;
  return cpu_->Get(static_cast<CpuReg>(n));
}

void ArmEngine::WriteRegister(int n, uint32_t value) {
  if (n == kXpsr) {
    cpu_->Set(CpuReg::Xpsr, (value & kFlagBits) | kThumbBit);
  } else if (n == 15) {
    // A PC set by the debugger cancels the pass given to the last breakpoint, so one at the new
    // address stops the core.
    cpu_->Set(CpuReg::Pc, value & ~1u);
    resume_at_ = kNoAddress;
  } else if (n >= 0 && n < 15) {
    cpu_->Set(static_cast<CpuReg>(n), value);
  }
}

// Copies a range that lies wholly in RAM or wholly in flash. Device addresses give false, so a
// look at memory cannot trigger a register's read effects. The extra length test catches a len
// shortened by the cast: 0x100000004 would pass as 4.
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

bool ArmEngine::WriteMemory(uint32_t addr, size_t len, const uint8_t* data) {
  if (Map::InRam(addr, static_cast<uint32_t>(len)) && len <= Map::kRamSize) {
    std::memcpy(&ram_[addr - Map::kRamBase], data, len);
    return true;
  }
  if (Map::InFlash(addr, static_cast<uint32_t>(len)) && len <= Map::kFlashSize) {
    std::memcpy(&flash_[addr - Map::kFlashBase], data, len);
    // The code there changed: drop what was translated and decoded of it.
    cpu_->Invalidate(addr & ~1u, static_cast<uint32_t>(addr + len + 1));
    for (uint32_t a = addr & ~1u; a < addr + len; a += 2) blocks_[(a - Map::kFlashBase) / 2] = BlockInfo{};
    return true;
  }
  return false;
}

// Setting a breakpoint twice keeps one entry, so clearing it once removes it.
void ArmEngine::SetBreakpoint(uint32_t addr, bool on) {
  addr &= ~1u;
  auto it = std::find(breakpoints_.begin(), breakpoints_.end(), addr);
  if (on && it == breakpoints_.end()) breakpoints_.push_back(addr);
  if (!on && it != breakpoints_.end()) breakpoints_.erase(it);
  cpu_->SetCodeHook(addr, on);
}

}  // namespace board
