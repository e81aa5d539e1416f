// The I2C bus decoded from its two open-drain lines: START, repeated START,
// STOP, address and data bytes, ACK and NACK, with the addressed chip pulling
// SDA low for its acknowledge and its read bits (changed only while SCL is
// low, as a slave must). SCL high or low phases shorter than the firmware's
// 5 us rule are firmware errors. Not modelled: clock stretching, arbitration,
// 10-bit addresses, general call, rise and fall times.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "core/access_log.h"
#include "core/clock.h"
#include "core/part.h"
#include "core/trace.h"
#include "models/i2c_device.h"

namespace board {

class I2cBus : public Part {
 public:
  static constexpr SimTime kMinPhase = Micros(5);

  I2cBus(Clock& clock, AccessLog& log);
  std::string PartName() const override { return "I2C bus"; }
  void Attach(I2cDevice& device) { devices_.push_back(&device); }
  // The slaves' pull on SDA (true: low); the wiring puts it on the SDA net.
  void OnDriveSda(std::function<void(bool low)> drive) { drive_sda_ = std::move(drive); }
  // Levels of the nets, called on every change.
  void SclChanged(bool high);
  void SdaChanged(bool high);

  // What was seen on the wire, for tests and measurements.
  struct Stats {
    unsigned starts = 0, stops = 0, bytes = 0, nacks = 0;  // nacks: bytes no chip acknowledged
    SimTime min_bit_period = 0;  // shortest SCL rise-to-rise time within a transfer
  };
  const Stats& GetStats() const { return stats_; }
  bool Busy() const { return state_ != State::kIdle; }
  void SetTracer(Tracer& trace) { trace_ = &trace; }

 private:
  enum class State { kIdle, kAddress, kWrite, kRead, kIgnore };  // kIgnore: not addressed, or read ended by NACK
  void OnStart();
  void OnStop();
  void SclRise();
  void SclFall();
  void Pull(bool low);
  void CheckPhase(bool was_high);
  bool Tracing() const { return trace_ && trace_->On(TraceKind::kI2c); }
  void Trace(const std::string& what) { trace_->Emit("I2C", what); }

  Clock& clock_;
  AccessLog& log_;
  std::vector<I2cDevice*> devices_;
  std::function<void(bool)> drive_sda_;
  bool scl_ = true, sda_ = true;
  bool pulling_ = false;
  State state_ = State::kIdle;
  I2cDevice* current_ = nullptr;
  bool enter_read_ = false;  // the address byte asked for a read
  bool master_ack_ = false;
  int rises_ = 0;            // SCL rises of the current byte: 8 data bits, the 9th the acknowledge
  uint8_t shift_ = 0;        // byte being received or sent
  SimTime last_scl_edge_ = 0;
  bool seen_scl_edge_ = false;
  SimTime last_rise_ = 0;
  bool rise_in_transfer_ = false;
  Stats stats_;
  Tracer* trace_ = nullptr;
};

}  // namespace board
