/*
 * Moves a core into and out of exception handlers by stacking and unstacking register frames in
 * its RAM. Enter builds the frame and puts an EXC_RETURN value in LR; when the handler branches to
 * that value, CheckReturn judges it, and then either Return unstacks the frame or TailChain starts
 * another handler on it. The running exception number is kept in ipsr_, not in the core's xPSR,
 * and it decides which stack and which EXC_RETURN value apply.
 */
#include "armv6m_exceptions.h"

#include "core/nvic.h"
#include "core/bus.h"

namespace board::armv6m {

namespace {
// In frame order, words 0 to 5. Enter and Return both index by it, so they stay mirror images.
constexpr CpuReg kStacked[6] = {CpuReg::R0, CpuReg::R1, CpuReg::R2, CpuReg::R3, CpuReg::R12, CpuReg::Lr};
}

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

uint32_t Exceptions::Xpsr() const {
  return (core_.Get(CpuReg::Xpsr) & kFlagBits) | kThumbBit | static_cast<uint32_t>(ipsr_);
}

std::optional<std::string> Exceptions::Enter(int exception, uint32_t return_address) {
  const uint32_t control = core_.Get(CpuReg::Control);
  // CONTROL bit 1 selects the process stack in Thread mode only; a handler that is itself
  // interrupted is on the main stack.
  const bool on_psp = ipsr_ == 0 && (control & 2);
  const uint32_t sp = core_.Get(CpuReg::Sp);
  // Eight words on an 8-byte aligned stack; xPSR bit 9 says a word was skipped.
  const uint32_t frame = (sp - 32) & ~7u;
  uint32_t probe = 0;
  // Probing the first and last word before any store lets a failed entry leave RAM and registers
  // as they were.
  if (!core_.LoadWord(frame, probe) || !core_.LoadWord(frame + 28, probe))
    return "no room for the frame of " + ExceptionName(exception) + ": SP is " + Hex(sp);
  for (int i = 0; i < 6; i++) core_.StoreWord(frame + 4 * i, core_.Get(kStacked[i]));
  core_.StoreWord(frame + 24, return_address & ~1u);
  // The old ipsr_ goes into the frame, which is how Return finds the interrupted handler, or 0 for
  // Thread mode.
  core_.StoreWord(frame + 28, (core_.Get(CpuReg::Xpsr) & kFlagBits) | kThumbBit | ((sp & 4) ? kRealignBit : 0) |
                                  static_cast<uint32_t>(ipsr_));
  // SP is set while CONTROL still selects the interrupted code's stack; with bit 1 cleared first,
  // the frame address would land in the main stack pointer.
  core_.Set(CpuReg::Sp, frame);
  core_.Set(CpuReg::Lr, ipsr_ ? kExcReturnHandler : on_psp ? kExcReturnThreadPsp : kExcReturnThreadMsp);
  if (on_psp) core_.Set(CpuReg::Control, control & ~2u);  // handlers run on the main stack
  ipsr_ = exception;
  return std::nullopt;
}

std::optional<ReturnProblem> Exceptions::CheckReturn(uint32_t exc_return) const {
  if (ipsr_ == 0)
    return ReturnProblem{ReturnProblem::Kind::kFault,
                         "HardFault: branch to " + Hex(exc_return) + " (an EXC_RETURN value) in Thread mode",
                         exc_return & ~1u};
  if (exc_return != kExcReturnHandler && exc_return != kExcReturnThreadMsp && exc_return != kExcReturnThreadPsp)
    return ReturnProblem{ReturnProblem::Kind::kFault,
                         "HardFault: exception return with the invalid EXC_RETURN " + Hex(exc_return),
                         exc_return & ~1u};
  return std::nullopt;
}

// Registers and stack stay untouched. LR gets the same exc_return, so the last handler of the
// chain unstacks the original frame.
void Exceptions::TailChain(int exception, uint32_t exc_return) {
  ipsr_ = exception;
  core_.Set(CpuReg::Lr, exc_return);
}

std::optional<ReturnProblem> Exceptions::Return(uint32_t exc_return) {
  const bool to_psp = exc_return == kExcReturnThreadPsp;
  const uint32_t frame = core_.Get(to_psp ? CpuReg::Psp : CpuReg::Msp);
  uint32_t words[8] = {};
  // All eight words are read before a register changes, so a lockup leaves the core as it was.
  for (int i = 0; i < 8; i++) {
    if (!core_.LoadWord(frame + 4 * i, words[i]))
      return ReturnProblem{ReturnProblem::Kind::kLockup,
                           std::string("exception return finds no frame: ") + (to_psp ? "PSP" : "MSP") + " is " +
                               Hex(frame),
                           0};
  }
  for (int i = 0; i < 6; i++) core_.Set(kStacked[i], words[i]);
  const uint32_t pc = words[6], psr = words[7];
  const uint32_t sp = frame + 32 + ((psr & kRealignBit) ? 4 : 0);
  if (to_psp) {
    core_.Set(CpuReg::Control, core_.Get(CpuReg::Control) | 2u);
    core_.Set(CpuReg::Psp, sp);
  } else {
    core_.Set(CpuReg::Msp, sp);
  }
  core_.Set(CpuReg::Xpsr, (psr & kFlagBits) | kThumbBit);
  ipsr_ = static_cast<int>(psr & 0x3F);
  core_.Set(CpuReg::Pc, pc & ~1u);
  // Tested after the restore: the core is already back in the interrupted context when this fault
  // is reported.
  if (!(psr & kThumbBit))
    return ReturnProblem{ReturnProblem::Kind::kFault,
                         "HardFault: exception return to " + Hex(pc) + " with the Thumb bit of the stacked xPSR clear",
                         pc};
  return std::nullopt;
}

}  // namespace board::armv6m
