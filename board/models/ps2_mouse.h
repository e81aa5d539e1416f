// A PS/2 mouse in stream mode. It answers the host's commands with 0xFA
// (0xFE for an unknown command or a bad frame): 0xFF reset (0xFA, then
// after its self-test 0xAA 0x00; reporting off), 0xF4/0xF5 data reporting
// on/off, 0xF3 and 0xE8 with an argument (sample rate, resolution), 0xF6
// defaults, 0xF2 id (0x00), 0xE9 status, 0xEA stream mode. With reporting on,
// each movement is one 3-byte packet: buttons, sign bits and bit 3 set, then
// X (right positive) and Y (up positive). Any command drops answers not yet
// sent. With the fault "mouse-absent" nothing answers on the lines. Not
// modelled: remote and wrap modes, scaling, the sample rate's pacing of
// packets, the power-on self-test report, the wheel.
#pragma once
#include <string>

#include "core/faults.h"
#include "models/ps2_device.h"

namespace board {

class Ps2Mouse final : public Ps2Device {
 public:
  static constexpr SimTime kSelfTest = Millis(100);

  Ps2Mouse(Clock& clock, Net& clock_line, Net& data_line, const FaultSet& faults)
      : Ps2Device(clock, clock_line, data_line), faults_(faults) {}
  std::string Name() const override { return "PS/2 mouse"; }

  // One movement report; false (nothing sent) while data reporting is off.
  // Movements beyond -256..255 are clipped and flagged as overflow.
  bool Move(int dx, int dy, bool left = false, bool right = false, bool middle = false);
  bool Reporting() const { return reporting_; }
  int SampleRate() const { return sample_rate_; }
  int Resolution() const { return resolution_; }
  bool Busy() const { return !LinesIdle(); }

  void PowerOn() override;

 protected:
  void OnHostByte(uint8_t value) override;
  bool Present() const override { return Ps2Device::Present() && !faults_.Has(Fault::kMouseAbsent); }

 private:
  void Defaults();
  const FaultSet& faults_;
  bool reporting_ = false;
  int sample_rate_ = 100;
  int resolution_ = 2;
  bool left_ = false, right_ = false, middle_ = false;
  uint8_t awaiting_argument_ = 0;
  uint8_t last_sent_ = 0xFA;
  Clock::EventId self_test_ = Clock::kNoEvent;
};

}  // namespace board
