#include "host_engine.h"

#include <algorithm>
#include <cstring>

namespace board {

namespace {
constexpr size_t kStackSize = 1 << 20;
}

HostEngine::HostEngine(Board& board, HostProgram& program)
    : board_(board),
      program_(program),
      stack_(kStackSize),
      timing_(board.Config().cpu_timing),
      nop_(NopCost(program)),
      flash_ctrl_(board.Find<FlashCtrl>()),
      costs_{nop_, kAccess, kPortSetup, kTickRead, kException} {
  board_.OnChipReset([this] { restart_ = true; });
  for (char letter = 'A'; letter <= 'F'; letter++)
    if (const Device* port = board_.Find<Port>(std::string("PORT") + letter)) ports_.push_back(port);
}

HostEngine::Cost HostEngine::NopCost(const HostProgram& program) {
  const auto bytes = program.ReadSymbolBytes("chip_host_nop_pass");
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
    const unsigned cycles = timing_ == CpuTiming::kIdeal ? cost.ideal : cost.cycles + cost.fetches * wait_states;
    ticks_[op] = cycles * cycle;
  }
}

inline SimTime HostEngine::Ticks(Op op) {
  const unsigned wait_states = flash_ctrl_ ? flash_ctrl_->WaitStates() : 0;
  const SimTime cycle = board_.CycleTicks();
  if (wait_states != ticks_wait_states_ || cycle != ticks_cycle_) Retick(wait_states, cycle);
  return ticks_[op];
}

bool HostEngine::IsPortSetup(const Device* device, uint32_t offset) const {
  return offset >= 0x04 && offset <= 0x1C && std::find(ports_.begin(), ports_.end(), device) != ports_.end();
}

HostEngine::~HostEngine() = default;

void HostEngine::Entry(unsigned hi, unsigned lo) {
  auto* self = reinterpret_cast<HostEngine*>((static_cast<uintptr_t>(hi) << 32) | lo);
  self->program_.Run(self);
  self->finished_ = true;
  self->finished_at_ = self->board_.GetClock().Now();
}

void HostEngine::Start() {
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

void HostEngine::Advance(SimTime to) {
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
  }
}

inline void HostEngine::Charge(Op op) {
  Clock& clock = board_.GetClock();
  const SimTime to = clock.Now() + Ticks(op);
  // The common case, cheaply: nothing due before then, nothing to take.
  if (to < deadline_ && !restart_ && clock.MoveIfNothingDue(to) && !board_.GetNvic().AnyPendingEnabled()) return;
  ChargeSlowly(to);
}

void HostEngine::ChargeSlowly(SimTime to) {
  Advance(to);
  YieldIfDue();
  TakeInterrupts();
}

void HostEngine::TakeInterrupts() {
  Nvic& nvic = board_.GetNvic();
  if (!nvic.AnyPendingEnabled()) return;  // the common case, checked cheaply
  while (int exc = nvic.ExceptionToTake(primask_)) {
    idle_.Activity();
    nvic.Activate(exc);
    Advance(board_.GetClock().Now() + Ticks(kExceptionOp));
    YieldIfDue();
    if (ChipHostHandler handler = program_.Vector(exc)) handler();
    nvic.Deactivate(exc);
  }
}

void HostEngine::SkipIdle() {
  Advance(IdleDetector::JumpTarget(board_.GetClock(), deadline_));
  YieldIfDue();
  TakeInterrupts();
}

HostEngine::Op HostEngine::AccessOp(uint32_t addr) {
  // The registers a program touches are few: their kind is remembered by address.
  // (Blocks lie 0x8000 apart: the same register of two ports must not share a slot.)
  KindSlot& slot = kinds_[((addr >> 2) ^ (addr >> 13)) % kinds_.size()];
  if (!slot.known || slot.addr != addr) {
    uint32_t offset = 0;
    const Device* device = board_.GetBus().Find(addr, &offset);
    slot = KindSlot{addr, true, IsPortSetup(device, offset) ? kPortSetupOp : kAccessOp};
  }
  return slot.op;
}

uint32_t HostEngine::Read(uint32_t addr, unsigned size) {
  Charge(AccessOp(addr));
  const uint32_t value = board_.GetBus().Read(addr, size);
  idle_.RegisterRead(addr, value);
  return value;
}

void HostEngine::Write(uint32_t addr, uint32_t value, unsigned size) {
  uint32_t offset = 0;
  Device* device = board_.GetBus().Find(addr, &offset);
  if (idle_.Write(device, offset, value)) SkipIdle();
  Charge(AccessOp(addr));
  board_.GetBus().Write(addr, value, size);
  YieldIfDue();
  TakeInterrupts();
}

void HostEngine::TickRead(const volatile uint32_t* p) {
  if (idle_.TickRead(*p)) {
    // Nothing can change before the next event.
    SkipIdle();
    return;
  }
  Charge(kTickReadOp);
}

void HostEngine::Nop() { Charge(kNopOp); }

void HostEngine::SetPrimask(bool masked) {
  primask_ = masked;
  if (!masked) TakeInterrupts();
}

void HostEngine::WaitForInterrupt() {
  while (!board_.GetNvic().AnyPendingEnabled()) {
    Advance(board_.GetClock().NextEventTime());
    YieldIfDue();
  }
  TakeInterrupts();
}

}  // namespace board
