/*
 * Decides which exception the engine enters next and keeps the state behind that choice.
 * Peripherals raise lines through SetLine, which become pending bits; ExceptionToTake weighs these
 * against what is active. The engine reports entry with Activate and return with Deactivate, which
 * may pend a line again. Register accesses change the same masks and priorities, so a write can
 * alter the next choice at once.
 */
#include "nvic.h"

#include "bus.h"

namespace board {

namespace {
constexpr uint32_t kSysTick = 0x010, kIser = 0x100, kIcer = 0x180, kIspr = 0x200, kIcpr = 0x280, kIpr = 0x400;
constexpr uint32_t kCpuid = 0xD00, kIcsr = 0xD04, kAircr = 0xD0C, kScr = 0xD10, kCcr = 0xD14, kShpr2 = 0xD1C,
                   kShpr3 = 0xD20, kShcsr = 0xD24;
constexpr uint32_t kCortexM1Cpuid = 0x410CC210;
}  // namespace

void Nvic::Reset() {
  enabled_ = pending_ = active_mask_ = 0;
  prio_.fill(0);
  shpr2_ = shpr3_ = 0;
  nmi_pending_ = pendsv_pending_ = systick_pending_ = hardfault_pending_ = false;
  systick_ctrl_ = systick_load_ = systick_val_ = 0;
  active_.clear();
  // The line levels belong to the peripherals and survive the reset, so a line still high is
  // pending again straight away, though not enabled.
  pending_ = level_;
}

// A lower number is more urgent. The configurable levels are 0 to 3, held in the top two bits of
// each priority byte: shpr3_ = 0x80C00000 gives SysTick 2 and PendSV 3.
int Nvic::Priority(int exception) const {
  if (exception == kNmi) return -2;
  if (exception == kHardFault) return -1;
  if (exception == kSvc) return static_cast<int>(shpr2_ >> 30);
  if (exception == kPendSv) return static_cast<int>((shpr3_ >> 22) & 3u);
  if (exception == kSysTick) return static_cast<int>(shpr3_ >> 30);
  if (exception >= 16 && exception < 16 + kIrqCount) return prio_[exception - 16];
  return kThreadPriority;
}

// Takes the most urgent of all active exceptions, not just the last entered, because firmware can
// change priorities while handlers are nested. PRIMASK caps the result at 0, which holds back
// levels 0 to 3 but still lets HardFault (-1) and NMI (-2) through.
int Nvic::ExecutionPriority(bool primask) const {
  int p = kThreadPriority;
  for (int e : active_) p = std::min(p, Priority(e));
  if (primask) p = std::min(p, 0);
  return p;
}

// Changes nothing, so it may be asked repeatedly; the pending bit goes only in Activate. With no
// handler active and IRQ 3 and IRQ 5 both ready at priority 2, IRQ 3 beats the thread level 4, IRQ
// 5 is not strictly lower, and the result is 16 + 3 = 19.
int Nvic::ExceptionToTake(bool primask) const {
  const int current = ExecutionPriority(primask);
  int best = 0;
  int best_prio = current;
  auto consider = [&](int exc) {
    const int p = Priority(exc);
    if (p < best_prio) {
      best = exc;
      best_prio = p;
    }
  };
  if (nmi_pending_) consider(kNmi);
  if (hardfault_pending_) consider(kHardFault);
  if (pendsv_pending_) consider(kPendSv);
  if (systick_pending_) consider(kSysTick);
  // The enable mask gates only the IRQs. A disabled one stays pending and is considered once it is
  // enabled.
  const uint32_t ready = pending_ & enabled_;
  for (int n = 0; n < kIrqCount; n++)
    if (ready & (1u << n)) consider(16 + n);
  // Equal priorities: the lower exception number wins, which the scan order and strict compare give,
  // except that system exceptions were considered first; they have lower numbers, so that holds.
  return best;
}

void Nvic::Activate(int exception) {
  if (exception == kNmi) nmi_pending_ = false;
  if (exception == kHardFault) hardfault_pending_ = false;
  if (exception == kPendSv) pendsv_pending_ = false;
  if (exception == kSysTick) systick_pending_ = false;
  if (exception >= 16) {
    // Only the pending bit is cleared; level_ still remembers an asserted line, which Deactivate
    // looks at on return.
    pending_ &= ~(1u << (exception - 16));
    active_mask_ |= 1u << (exception - 16);
  }
  active_.push_back(exception);
  if (trace_ && trace_->On(TraceKind::kIrq)) trace_->Emit("NVIC", "enter " + ExceptionName(exception));
}

std::string Nvic::ExceptionName(int exception) {
  switch (exception) {
    case kNmi: return "NMI";
    case kHardFault: return "HardFault";
    case kSvc: return "SVCall";
    case kPendSv: return "PendSV";
    case kSysTick: return "SysTick";
    default:
      return exception >= 16 ? "IRQ " + std::to_string(exception - 16) : "exception " + std::to_string(exception);
  }
}

// Searches from the innermost entry outwards and removes one occurrence. An exception that is not
// on the stack leaves the stack as it is.
void Nvic::Deactivate(int exception) {
  for (auto it = active_.rbegin(); it != active_.rend(); ++it) {
    if (*it == exception) {
      // A reverse iterator's base is one element further on, so next(it).base() names the element
      // found. The erase invalidates the iterators, hence the break.
      active_.erase(std::next(it).base());
      break;
    }
  }
  if (exception >= 16) {
    const uint32_t bit = 1u << (exception - 16);
    active_mask_ &= ~bit;
    if (level_ & bit) pending_ |= bit;  // source still asserted: pend again
  }
  if (trace_ && trace_->On(TraceKind::kIrq)) trace_->Emit("NVIC", "return from " + ExceptionName(exception));
}

// Only a rise pends, and not while the handler is active; Deactivate catches a line that is still
// high then. A fall leaves the pending bit set, so a short pulse is not lost. irq must be 0 to 31,
// as it is a shift count.
void Nvic::SetLine(int irq, bool level) {
  const uint32_t bit = 1u << irq;
  if (level) {
    if (!(level_ & bit) && !(active_mask_ & bit)) pending_ |= bit;
    level_ |= bit;
  } else {
    level_ &= ~bit;
  }
}

void Nvic::SetPendingException(int exception) {
  if (exception == kNmi) nmi_pending_ = true;
  if (exception == kHardFault) hardfault_pending_ = true;
  if (exception == kPendSv) pendsv_pending_ = true;
  if (exception == kSysTick) systick_pending_ = true;
  if (exception >= 16) pending_ |= 1u << (exception - 16);
}

uint32_t Nvic::Read(uint32_t offset, unsigned size) {
  if (offset >= kIpr && offset < kIpr + kIrqCount) {
    const int n = static_cast<int>(offset - kIpr);
    // Each 2-bit priority sits at the top of its byte: priorities 1, 2, 3, 0 for IRQs 0 to 3 read
    // as 0x00C08040, and writing that value stores the same four.
    return static_cast<uint32_t>(prio_[n] << 6) | (prio_[n + 1] << 14) | (prio_[n + 2] << 22) |
           (static_cast<uint32_t>(prio_[n + 3]) << 30);
  }
  switch (offset) {
    case kSysTick: return systick_ctrl_;
    case kSysTick + 4: return systick_load_;
    case kSysTick + 8: return systick_val_;
    case kIser:
    case kIcer: return enabled_;
    case kIspr:
    case kIcpr: return pending_;
    case kCpuid: return kCortexM1Cpuid;
    case kIcsr: {
      // The low bits give the exception entered last, or 0 in thread mode.
      uint32_t v = active_.empty() ? 0u : static_cast<uint32_t>(active_.back());
      if (pendsv_pending_) v |= 1u << 28;
      if (nmi_pending_) v |= 1u << 31;
      if (systick_pending_) v |= 1u << 26;
      return v;
    }
    case kAircr: return 0xFA050000u;
    case kScr:
    case kCcr: return offset == kCcr ? 0x208u : 0u;  // STKALIGN, UNALIGN_TRP fixed on ARMv6-M
    case kShpr2: return shpr2_;
    case kShpr3: return shpr3_;
    case kShcsr: return 0;
    default:
      log_.Report(AccessIssue::NotModelled, "NVIC/SCB read at offset " + Hex(offset));
      return 0;
  }
}

void Nvic::Write(uint32_t offset, uint32_t value, unsigned size) {
  if (offset >= kIpr && offset < kIpr + kIrqCount) {
    const int n = static_cast<int>(offset - kIpr);
    for (int i = 0; i < 4; i++) prio_[n + i] = static_cast<uint8_t>((value >> (8 * i + 6)) & 3u);
    return;
  }
  switch (offset) {
    case kSysTick: systick_ctrl_ = value & 7u; return;
    case kSysTick + 4: systick_load_ = value & 0xFFFFFFu; return;
    case kSysTick + 8: systick_val_ = 0; return;
    case kIser: enabled_ |= value; return;
    case kIcer: enabled_ &= ~value; return;
    case kIspr: pending_ |= value; return;
    // A line still high whose handler is not active cannot be cleared: with pending and value
    // 0b11, level 0b01 and nothing active, 0b01 remains.
    case kIcpr: pending_ = (pending_ & ~value) | (level_ & ~active_mask_ & value); return;
    case kIcsr:
      if (value & (1u << 31)) nmi_pending_ = true;
      if (value & (1u << 28)) pendsv_pending_ = true;
      // Clear bits are handled after set bits, so a write carrying both leaves the exception not
      // pending.
      if (value & (1u << 27)) pendsv_pending_ = false;
      if (value & (1u << 26)) systick_pending_ = true;
      if (value & (1u << 25)) systick_pending_ = false;
      return;
    case kAircr:
      if ((value >> 16) != 0x05FA) {
        log_.Report(AccessIssue::FirmwareError, "AIRCR written without the 0x05FA key");
        return;
      }
      // The reset is only requested through the callback; no state is cleared here.
      if ((value & 4u) && reset_request_) reset_request_();
      return;
    case kScr:
    case kCcr: return;
    case kShpr2: shpr2_ = value & 0xC0000000u; return;
    // Keeps just the PendSV and SysTick priority bits, the ones Priority looks at.
    case kShpr3: shpr3_ = value & 0xC0C00000u; return;
    default: log_.Report(AccessIssue::NotModelled, "NVIC/SCB write at offset " + Hex(offset));
  }
}

}  // namespace board
