// General-purpose timer: up-counting on its divided clock with prescaler and
// auto-reload event, capture of channel inputs on a chosen edge, status
// flags and one interrupt line (status & enable). The count is worked out
// from simulated time; the auto-reload match is scheduled only while its
// interrupt is enabled, otherwise its flag is worked out when read. Not
// modelled: down and event counting, PWM outputs, DMA, break and ETR.
#pragma once
#include <array>
#include <cstdint>
#include <functional>

#include "core/access_log.h"
#include "core/clock.h"
#include "core/device.h"
#include "core/irq_line.h"
#include "core/registers.h"

namespace board {

class Timer : public Device {
 public:
  // clock_hz gives this timer's clock after its divider (0 while off).
  Timer(int number, Clock& clock, std::function<uint64_t()> clock_hz, AccessLog& log);
  std::string Name() const override { return "TIMER" + std::to_string(number_); }
  std::vector<RegisterName> RegisterNames() const override { return regs_.Names(); }
  uint32_t Read(uint32_t offset, unsigned size) override;
  void Write(uint32_t offset, uint32_t value, unsigned size) override;
  void Reset() override;

  // Level of channel input ch (0-3), as the pin delivers it.
  void SetChannelInput(int ch, bool level);
  // The clock controller changed a frequency.
  void ClockChanged() override { Rebase(); }
  Line& Irq() { return irq_; }
  uint32_t Count() const;
  uint32_t Status() const { return regs_.Raw(0x54); }

 private:
  bool Running() const;
  SimTime TicksPerCount() const;
  void Rebase();  // fold elapsed counts into cnt_ and reschedule the reload match
  void OnArrMatch();
  uint64_t CountsToArr() const;  // from cnt_ to the next match of the reload value
  void CatchUpArr();             // flags a match passed while none was scheduled
  void UpdateIrq() { irq_.Set((status_ & ie_) != 0); }

  static const RegSpec kRegs[];
  uint32_t& Reg(uint32_t offset) { return regs_.Raw(offset); }

  int number_;
  Clock& clock_;
  std::function<uint64_t()> clock_hz_;
  AccessLog& log_;
  Line irq_;
  RegisterFile regs_;
  // The registers the counting works from (stable references into the table).
  uint32_t &psg_, &arr_, &cntrl_, &status_, &ie_;
  uint32_t cnt_ = 0;  // the count at base_time_ (CNT reads the count now)
  std::array<bool, 4> input_{};
  SimTime base_time_ = 0;
  SimTime ticks_per_count_ = 0;
  Clock::EventId arr_event_ = Clock::kNoEvent;
};

}  // namespace board
