/*
 * Runs the program as native code on a stack of its own and makes simulated time pass for what it
 * does. RunUntil switches into the program's context; register accesses, NOPs and tick reads
 * charge their cost to the board's clock, and YieldIfDue switches back at the deadline or after a
 * chip reset. Interrupt handlers are plain calls made from inside those charges. To keep charges
 * cheap, horizon_ holds a time before which nothing can happen; code that may disturb that sets it
 * to 0, and Lease works it out anew.
 */
#include "host_engine.h"

#include <algorithm>
#include <cstring>

#include "models/ebc.h"

namespace board {

namespace {
// Interrupt handlers run on this stack too, nested ones included.
constexpr size_t kStackSize = 1 << 20;
}

// costs_ is indexed by Op, so its entries must keep Op's order. It copies nop_, which therefore
// has to be declared before it.
HostEngine::HostEngine(Board& board, HostProgram& program)
    : board_(board),
      program_(program),
      stack_(kStackSize),
      timing_(board.Config().cpu_timing),
      nop_(NopCost(program)),
      flash_ctrl_(board.Find<FlashCtrl>()),
      costs_{nop_, kAccess, kPortSetup, kNandWrite, kNandRead, kTickRead, kException} {
  // Only sets a flag: a reset can arise while the program's own stack is in use, so the restart is
  // left to RunUntil on the scheduler's side.
  board_.OnChipReset([this] { restart_ = true; });
  for (char letter = 'A'; letter <= 'F'; letter++)
    if (const Device* port = board_.Find<Port>(std::string("PORT") + letter)) ports_.push_back(port);
  if (Ebc* ebc = board_.Find<Ebc>()) nand_window_ = &ebc->NandWindow();
}

HostEngine::Cost HostEngine::NopCost(const HostProgram& program) {
  const auto bytes = program.ReadSymbolBytes("chip_host_nop_pass");
  // A missing symbol or one of another size falls back to kNop, so the memcpy below fills the
  // struct exactly.
  if (!bytes || bytes->size() != sizeof(ChipHostNopPass)) return kNop;
  ChipHostNopPass pass;
  std::memcpy(&pass, bytes->data(), sizeof pass);
  return Cost{pass.cycles, pass.fetches, pass.instructions};
}

void HostEngine::Retick(unsigned wait_states, SimTime cycle) {
  ticks_wait_states_ = wait_states;
  ticks_cycle_ = cycle;
  for (size_t op = 0; op < kOps; op++) {
    const Cost& cost = costs_[op];
    // Each fetch pays the flash wait states: 2 cycles with 1 fetch at 3 wait states make 5 cycles.
    // Ideal timing ignores them.
    const unsigned cycles = timing_ == CpuTiming::kIdeal ? cost.ideal : cost.cycles + cost.fetches * wait_states;
    ticks_[op] = cycles * cycle;
  }
}

inline void HostEngine::FreshTicks() {
  const unsigned wait_states = flash_ctrl_ ? flash_ctrl_->WaitStates() : 0;
  const SimTime cycle = board_.CycleTicks();
  if (wait_states != ticks_wait_states_ || cycle != ticks_cycle_) Retick(wait_states, cycle);
}

inline SimTime HostEngine::Ticks(Op op) {
  FreshTicks();
  return ticks_[op];
}

bool HostEngine::IsPortSetup(const Device* device, uint32_t offset) const {
  return offset >= 0x04 && offset <= 0x1C && std::find(ports_.begin(), ports_.end(), device) != ports_.end();
}

HostEngine::~HostEngine() = default;

// makecontext hands over int arguments only, so the pointer arrives in two halves: 0x7F12 and
// 0x34567890 make 0x7F1234567890. When this returns, uc_link resumes RunUntil after its
// swapcontext.
void HostEngine::Entry(unsigned hi, unsigned lo) {
  auto* self = reinterpret_cast<HostEngine*>((static_cast<uintptr_t>(hi) << 32) | lo);
  self->program_.Run(self);
  self->finished_ = true;
  self->finished_at_ = self->board_.GetClock().Now();
}

// Builds a fresh context on the same stack. The old one is dropped without unwinding, so
// destructors of objects living on it do not run.
void HostEngine::Start() {
  horizon_ = 0;
  restart_ = false;
  finished_ = false;
  primask_ = false;
  idle_.Reset();
  program_.RestoreStatics();
  getcontext(&program_ctx_);
  program_ctx_.uc_stack.ss_sp = stack_.data();
  program_ctx_.uc_stack.ss_size = stack_.size();
  program_ctx_.uc_link = &scheduler_;
  const auto self = reinterpret_cast<uintptr_t>(this);
  makecontext(&program_ctx_, reinterpret_cast<void (*)()>(&HostEngine::Entry), 2,
              static_cast<unsigned>(self >> 32), static_cast<unsigned>(self & 0xFFFFFFFFu));
}

void HostEngine::RunUntil(SimTime until) {
  deadline_ = until;
  Clock& clock = board_.GetClock();
  // A reset that falls on the deadline is still served: the program is started and runs until its
  // first yield.
  while (clock.Now() < deadline_ || restart_) {
    if (restart_) Start();
    if (finished_) {
      // Nothing runs on the core; the board's events go on (a watchdog may still bite).
      while (!restart_ && clock.RunNext(deadline_)) {
      }
      if (!restart_) clock.AdvanceTo(deadline_);
      continue;
    }
    swapcontext(&scheduler_, &program_ctx_);
  }
}

// Runs the events due up to `to`, but never past the deadline, and stops at a reset so that the
// restart begins at the time of the reset.
void HostEngine::Advance(SimTime to) {
  horizon_ = 0;
  Clock& clock = board_.GetClock();
  to = std::min(to, deadline_);
  while (!restart_ && clock.RunNext(to)) {
  }
  if (!restart_ && to > clock.Now()) clock.AdvanceTo(to);
}

void HostEngine::YieldIfDue() {
  while (restart_ || board_.GetClock().Now() >= deadline_) {
    swapcontext(&program_ctx_, &scheduler_);
    // Resumed with a later deadline; after a reset this context is never resumed.
    horizon_ = 0;
  }
}

// The fast path trusts ticks_ as it stands, which holds only short of the horizon. With a horizon
// of 1000 and the clock at 990, a cost of 5 passes here, while a cost of 10 reaches 1000 and goes
// the slow way; a horizon of 0 always does.
inline void HostEngine::Charge(Op op) {
  Clock& clock = board_.GetClock();
  const SimTime to = clock.Now() + ticks_[op];
  if (to < horizon_ && clock.MoveIfNothingDue(to)) return;
  ChargeSlowly(op);
}

void HostEngine::Lease() {
  FreshTicks();  // the charges until the horizon take them as they stand
  Clock& clock = board_.GetClock();
  // A pending interrupt or reset gives 0, which sends the next charge to ChargeSlowly, where it is
  // dealt with.
  horizon_ = restart_ || board_.GetNvic().AnyPendingEnabled() ? 0 : std::min(deadline_, clock.NextEventTime());
}

void HostEngine::ChargeSlowly(Op op) {
  Clock& clock = board_.GetClock();
  const SimTime to = clock.Now() + Ticks(op);
  // The clock may already have moved when the pending test fails. As `to` is an absolute time, the
  // Advance below then adds nothing and the cost is not charged twice.
  if (to < deadline_ && !restart_ && clock.MoveIfNothingDue(to) && !board_.GetNvic().AnyPendingEnabled()) {
    Lease();
    return;
  }
  Advance(to);
  YieldIfDue();
  TakeInterrupts();
}

// A handler's own accesses lead back here, so nesting comes from recursion, with ExceptionToTake
// deciding what may preempt. Activate comes before the entry cost is charged, so events during the
// entry already see the exception as active.
void HostEngine::TakeInterrupts() {
  Nvic& nvic = board_.GetNvic();
  if (!nvic.AnyPendingEnabled()) return;  // the common case, checked cheaply
  while (int exc = nvic.ExceptionToTake(primask_)) {
    horizon_ = 0;
    idle_.Activity();
    nvic.Activate(exc);
    Advance(board_.GetClock().Now() + Ticks(kExceptionOp));
    YieldIfDue();
    // An exception without a handler still costs its entry and is deactivated, so the loop moves
    // on.
    if (ChipHostHandler handler = program_.Vector(exc)) handler();
    nvic.Deactivate(exc);
    horizon_ = 0;
  }
}

void HostEngine::SkipIdle() {
  Advance(IdleDetector::JumpTarget(board_.GetClock(), deadline_));
  YieldIfDue();
  TakeInterrupts();
}

// A one-entry-per-slot cache of address lookups; a changed MapCount makes old entries stale. The
// reference holds only until another address takes the slot.
const HostEngine::Target& HostEngine::TargetOf(uint32_t addr) {
  // (Blocks lie 0x8000 apart: the same register of two ports must not share a slot.)
  Target& slot = targets_[((addr >> 2) ^ (addr >> 13)) % targets_.size()];
  Bus& bus = board_.GetBus();
  if (slot.maps != bus.MapCount() || slot.addr != addr) {
    uint32_t offset = 0;
    Device* device = bus.Find(addr, &offset);
    // The null test keeps an unmapped address from matching a null nand_window_. Read turns
    // kNandWriteOp into its read counterpart.
    const Op op = IsPortSetup(device, offset) ? kPortSetupOp : device && device == nand_window_ ? kNandWriteOp : kAccessOp;
    slot = Target{addr, bus.MapCount(), device, offset, op,
                  device && device->IsMaskWrite(offset)};
  }
  return slot;
}

uint32_t HostEngine::Read(uint32_t addr, unsigned size) {
  const Op op = TargetOf(addr).op;
  // Time is charged before the bus access, so the device sees the clock at the end of the access.
  // The read may change what is due, hence the Lease after it.
  Charge(op == kNandWriteOp ? kNandReadOp : op);
  horizon_ = 0;
  const uint32_t value = board_.GetBus().Read(addr, size);
  idle_.RegisterRead(addr, value);
  Lease();
  return value;
}

void HostEngine::Write(uint32_t addr, uint32_t value, unsigned size) {
  const Target& target = TargetOf(addr);
  // Copied out because SkipIdle may run handlers whose own accesses refill this cache slot.
  const Op op = target.op;
  if (idle_.Write(target.device, target.offset, value, target.mask_write)) SkipIdle();
  Charge(op);
  horizon_ = 0;
  board_.GetBus().Write(addr, value, size);
  Lease();
  // Short of the horizon there is no deadline to yield at and nothing to take.
  if (board_.GetClock().Now() < horizon_) return;
  // The write may have reset the chip or raised an interrupt, which must take effect before the
  // program's next statement.
  YieldIfDue();
  TakeInterrupts();
  Lease();
}

void HostEngine::TickRead(const volatile uint32_t* p) {
  if (idle_.TickRead(*p)) {
    // Nothing can change before the next event.
    SkipIdle();
    // The jump has already moved the clock, so the read itself is not charged.
    return;
  }
  Charge(kTickReadOp);
}

void HostEngine::Nop() { Charge(kNopOp); }

void HostEngine::SetPrimask(bool masked) {
  primask_ = masked;
  // Interrupts held back by the mask are taken at once, before the program goes on.
  if (!masked) TakeInterrupts();
}

void HostEngine::WaitForInterrupt() {
  // The mask is not looked at here, so a masked interrupt ends the wait too; TakeInterrupts then
  // applies primask_. Advance stops at the deadline, and the wait resumes in the next RunUntil.
  while (!board_.GetNvic().AnyPendingEnabled()) {
    Advance(board_.GetClock().NextEventTime());
    YieldIfDue();
  }
  TakeInterrupts();
}

}  // namespace board
