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

namespace board {

class Timer : public Device {
 public:
  // clock_hz gives this timer's clock after its divider (0 while off).
  Timer(int number, Clock& clock, std::function<uint64_t()> clock_hz, AccessLog& log);
  std::string Name() const override { return "TIMER" + std::to_string(number_); }
  uint32_t Read(uint32_t offset, unsigned size) override;
  void Write(uint32_t offset, uint32_t value, unsigned size) override;
  void Reset() override;

  // Level of channel input ch (0-3), as the pin delivers it.
  void SetChannelInput(int ch, bool level);
  // The clock controller changed a frequency.
  void ClockChanged() override { Rebase(); }
  Line& Irq() { return irq_; }
  uint32_t Count() const;
  uint32_t Status() const { return status_; }

 private:
  bool Running() const;
  SimTime TicksPerCount() const;
  void Rebase();  // fold elapsed counts into cnt_ and reschedule the reload match
  void OnArrMatch();
  uint64_t CountsToArr() const;  // from cnt_ to the next match of the reload value
  void CatchUpArr();             // flags a match passed while none was scheduled
  void UpdateIrq() { irq_.Set((status_ & ie_) != 0); }

  int number_;
  Clock& clock_;
  std::function<uint64_t()> clock_hz_;
  AccessLog& log_;
  Line irq_;
  uint32_t cnt_ = 0, psg_ = 0, arr_ = 0, cntrl_ = 0, brketr_ = 0, status_ = 0, ie_ = 0, dma_re_ = 0;
  std::array<uint32_t, 4> ccr_{}, ccr1_{}, ch_cntrl_{}, ch_cntrl1_{}, ch_cntrl2_{}, ch_dtg_{};
  std::array<bool, 4> input_{};
  SimTime base_time_ = 0;
  SimTime ticks_per_count_ = 0;
  Clock::EventId arr_event_ = Clock::kNoEvent;
};

}  // namespace board
