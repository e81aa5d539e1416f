// Battery-backed domain: backup registers REG_00-REG_0F, the 32 kHz LSE
// oscillator and the RTC (prescaled seconds counter). It keeps running
// through chip resets and while the board is unpowered, and can be saved to
// and loaded from the state folder. One RTC count lasts RTC_PRL clocks of
// its source (the board's crystal runs at 32.000 kHz). Not modelled: the
// alarm and second interrupts, the HSI/HSE RTC sources, calibration.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "core/access_log.h"
#include "core/clock.h"
#include "core/device.h"
#include "core/faults.h"

namespace board {

class Bkp : public Device {
 public:
  static constexpr uint64_t kLseHz = 32'000;
  static constexpr uint64_t kLsiHz = 40'000;
  static constexpr SimTime kLseStartup = Millis(500);
  static constexpr SimTime kWriteTime = 3 * PeriodOf(kLseHz);

  Bkp(Clock& clock, const FaultSet& faults, AccessLog& log);
  std::string Name() const override { return "BKP"; }
  uint32_t Read(uint32_t offset, unsigned size) override;
  void Write(uint32_t offset, uint32_t value, unsigned size) override;
  void Reset() override {}  // the battery keeps everything
  // lse or rtc-write taken back: a switched-on oscillator starts, a hanging write lets go.
  void FaultsChanged() override;

  // The board was unpowered for `off`: the domain ran on its battery.
  void PowerOff(SimTime off) override;
  // Text for the state folder, and back. Load returns false with a message.
  std::string Save();
  bool Load(const std::string& text, std::string& error);
  std::string StateFileName() const override { return "backup-domain.txt"; }
  bool LoadState(const std::string& bytes, std::string& error) override { return Load(bytes, error); }
  // Saving brings the counter up to now first; that changes nothing one can observe.
  std::string SaveState() const override { return const_cast<Bkp*>(this)->Save(); }
  std::string FreshState() const override { return "an empty backup domain"; }

  uint32_t Counter();
  uint32_t Register(int n) const { return regs_[n]; }
  bool LseReady() const { return lse_ready_; }
  bool WriteInProgress() const;

 private:
  bool RtcRunning() const;
  SimTime SourcePeriod() const;
  void Fold();  // bring cnt_/div_ up to now
  void StartWrite();
  void LseChanged(bool was_on);

  Clock& clock_;
  const FaultSet& faults_;
  AccessLog& log_;
  std::array<uint32_t, 16> regs_{};
  uint32_t cnt_ = 0, div_ = 0, prl_ = 0, alrm_ = 0, cs_ = 0;
  bool lse_ready_ = false;
  bool write_stuck_ = false;
  SimTime base_time_ = 0;
  SimTime wec_until_ = 0;
  Clock::EventId wec_event_ = Clock::kNoEvent;  // the write's end: a program polling WEC wakes there
  Clock::EventId lse_event_ = Clock::kNoEvent;
};

}  // namespace board
