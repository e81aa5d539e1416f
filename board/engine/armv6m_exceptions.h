// ARMv6-M exception entry and return on a core's registers and RAM, as the
// architecture defines them: an 8-word frame (r0-r3, r12, lr, return address,
// xPSR) on an 8-byte aligned stack with xPSR bit 9 telling a skipped word,
// handlers on the main stack, EXC_RETURN 0xFFFFFFF1 / F9 / FD, tail-chaining
// on the frame already stacked. The NVIC's part (which exception, when) is
// the caller's; this unit only moves the core's state, so it runs on any
// core that gives its registers and RAM words.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "unicorn_cpu.h"

namespace board::armv6m {

inline constexpr uint32_t kExcReturnHandler = 0xFFFFFFF1;
inline constexpr uint32_t kExcReturnThreadMsp = 0xFFFFFFF9;
inline constexpr uint32_t kExcReturnThreadPsp = 0xFFFFFFFD;
inline constexpr uint32_t kThumbBit = 1u << 24;
inline constexpr uint32_t kRealignBit = 1u << 9;
inline constexpr uint32_t kFlagBits = 0xF0000000u;

// "HardFault", "SVCall", "interrupt 3", ...
std::string ExceptionName(int exception);

// What exception entry and return need of a core.
class Core {
 public:
  virtual uint32_t Get(CpuReg r) const = 0;
  virtual void Set(CpuReg r, uint32_t value) = 0;
  // Words of RAM; false where no RAM is.
  virtual bool LoadWord(uint32_t addr, uint32_t& value) const = 0;
  virtual bool StoreWord(uint32_t addr, uint32_t value) = 0;

 protected:
  ~Core() = default;
};

// How a return ended when it did not go back to the code it interrupted.
struct ReturnProblem {
  enum class Kind { kFault, kLockup } kind;
  std::string what;
  uint32_t pc;  // the return address a HardFault stacks
};

class Exceptions {
 public:
  explicit Exceptions(Core& core) : core_(core) {}

  // The exception number running (IPSR); 0 in Thread mode.
  int Ipsr() const { return ipsr_; }
  void Reset() { ipsr_ = 0; }
  // xPSR as a debugger sees it: the flags, the Thumb bit, IPSR.
  uint32_t Xpsr() const;

  // Stacks the frame and enters the handler's mode; the caller loads PC from
  // the vector. One line when the frame does not fit in RAM (nothing changed).
  std::optional<std::string> Enter(int exception, uint32_t return_address);
  // A handler branched to exc_return: a fault when that is no valid return
  // from here (nothing changed). Checked before the NVIC deactivates.
  std::optional<ReturnProblem> CheckReturn(uint32_t exc_return) const;
  // The next exception starts on the frame stacked already.
  void TailChain(int exception, uint32_t exc_return);
  // Unstacks the frame exc_return names and goes back to the code it interrupted.
  std::optional<ReturnProblem> Return(uint32_t exc_return);

 private:
  Core& core_;
  int ipsr_ = 0;
};

}  // namespace board::armv6m
