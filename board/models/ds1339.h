// DS1339 real-time clock on I2C (0xD0): BCD registers 0x00-0x10 with an
// auto-incrementing pointer, time kept from the simulated clock and across
// power-off (battery), alarms 1 and 2 with their mask bits, A1F/A2F/OSF.
// A new chip starts at 00:00:00 01.01.00 with OSF set. Not modelled: the
// 12-hour form, the INT/SQW pin, the trickle charger's effect, EOSC.
#pragma once
#include <array>
#include <string>

#include "core/clock.h"
#include "core/part.h"
#include "models/i2c_device.h"

namespace board {

class Ds1339 : public Part, public I2cDevice {
 public:
  static constexpr int kRegisters = 0x11;
  static constexpr uint8_t kA1f = 0x01, kA2f = 0x02, kOsf = 0x80;

  explicit Ds1339(Clock& clock);
  uint8_t Address() const override { return 0xD0; }
  void Begin(bool read) override;
  bool WriteByte(uint8_t byte) override;
  uint8_t ReadByte() override;
  void End() override;

  std::string PartName() const override { return "DS1339"; }
  // Battery-backed: time runs on while the board is off.
  void PowerOff(SimTime off) override;
  // The registers as they stand now (time brought up to date).
  uint8_t Register(int reg);
  // A test fixture's hand on the flags, as if the chip had set them.
  void SetStatusFlags(uint8_t flags);
  std::string StateFileName() const override { return "ds1339.txt"; }
  std::string SaveState() const override;
  bool LoadState(const std::string& text, std::string& error) override;
  std::string FreshState() const override { return "a new DS1339 (00:00:00 01.01.00)"; }

 private:
  // The counting chain is brought up to date lazily, also from const reads.
  void Advance() const;     // counts the seconds elapsed since the last update
  void TickSecond() const;  // one second of the counting chain, alarms checked
  bool AlarmMatches(int first, int count, bool with_seconds) const;

  Clock& clock_;
  mutable std::array<uint8_t, kRegisters> regs_{};
  uint8_t pointer_ = 0;
  bool pointer_pending_ = false;  // first written byte after the address sets the pointer
  mutable SimTime anchor_ = 0;    // simulated time of the last update
  mutable SimTime carry_ = 0;     // time within the current second
};

}  // namespace board
