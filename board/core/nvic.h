// ARMv6-M NVIC, SCB and SysTick registers, and the exception state both
// engines use: 2-bit priorities, enable and pending bits, active stack,
// preemption only by a strictly higher priority. Not modelled: SysTick
// counting (registers read back only), SCR sleep bits.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "access_log.h"
#include "device.h"
#include "trace.h"

namespace board {

class Nvic : public Device {
 public:
  static constexpr int kIrqCount = 32;
  static constexpr int kNmi = 2;
  static constexpr int kHardFault = 3;
  static constexpr int kSvc = 11;
  static constexpr int kPendSv = 14;
  static constexpr int kSysTick = 15;
  static constexpr int kThreadPriority = 4;  // below every configurable level

  explicit Nvic(AccessLog& log) : log_(log) {}
  std::string Name() const override { return "NVIC/SCB"; }
  uint32_t Read(uint32_t offset, unsigned size) override;
  void Write(uint32_t offset, uint32_t value, unsigned size) override;
  void Reset() override;
  // The set-enable and clear-enable registers.
  bool IsMaskWrite(uint32_t offset) const override { return offset == 0x100 || offset == 0x180; }

  // Interrupt request line n as driven by a peripheral.
  void SetLine(int irq, bool level);
  void SetPendingException(int exception);  // NMI, PendSV, SysTick, HardFault
  // The exception to take now, or 0: pending, enabled, strictly above the
  // current execution priority (PRIMASK counts as priority 0).
  int ExceptionToTake(bool primask) const;
  void Activate(int exception);
  void Deactivate(int exception);
  int ExecutionPriority(bool primask) const;
  int Priority(int exception) const;
  bool AnyActive() const { return !active_.empty(); }
  // Pending and enabled at any priority: wakes a WFI.
  // Asked before every charge of the host engine: kept inline.
  bool AnyPendingEnabled() const {
    return (pending_ & enabled_) || nmi_pending_ || hardfault_pending_ || pendsv_pending_ || systick_pending_;
  }
  void OnResetRequest(std::function<void()> cb) { reset_request_ = std::move(cb); }
  // `irq` traces: entry and return of each exception.
  void SetTracer(Tracer& trace) { trace_ = &trace; }
  // "SysTick", "IRQ 6"
  static std::string ExceptionName(int exception);

  uint32_t Enabled() const { return enabled_; }
  uint32_t PendingIrqs() const { return pending_; }

 private:
  AccessLog& log_;
  Tracer* trace_ = nullptr;
  uint32_t enabled_ = 0;
  uint32_t pending_ = 0;
  uint32_t level_ = 0;
  uint32_t active_mask_ = 0;
  std::array<uint8_t, kIrqCount> prio_{};
  uint32_t shpr2_ = 0;
  uint32_t shpr3_ = 0;
  bool nmi_pending_ = false;
  bool pendsv_pending_ = false;
  bool systick_pending_ = false;
  bool hardfault_pending_ = false;
  uint32_t systick_ctrl_ = 0, systick_load_ = 0, systick_val_ = 0;
  std::vector<int> active_;
  std::function<void()> reset_request_;
};

}  // namespace board
