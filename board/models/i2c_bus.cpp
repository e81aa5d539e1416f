/*
 * Turns level changes on SCL and SDA into bytes for the attached chips and puts their answers back
 * on SDA. An SDA edge while SCL is high is a START or a STOP. SCL rises sample the bits and count
 * them in rises_; SCL falls act on that count, where 8 means the byte is complete and 9 that its
 * acknowledge is over. A chip gets Begin after its address byte, then Take or Give for each byte,
 * and End at the STOP.
 */
#include "models/i2c_bus.h"

#include <cstdio>

#include "core/part.h"

namespace board {

I2cBus::I2cBus(Clock& clock, AccessLog& log) : clock_(clock), log_(log) {}

void I2cBus::Pull(bool low) {
  if (low == pulling_) return;
  pulling_ = low;
  if (drive_sda_) drive_sda_(low);
}

void I2cBus::CheckPhase(bool was_high) {
  const SimTime now = clock_.Now();
  // The first edge has no earlier one to measure from, so it only starts the timing.
  if (seen_scl_edge_ && now - last_scl_edge_ < kMinPhase)
    log_.Report(AccessIssue::FirmwareError,
                std::string("I2C: SCL ") + (was_high ? "high" : "low") + " phase shorter than 5 us");
  seen_scl_edge_ = true;
  last_scl_edge_ = now;
}

void I2cBus::SclChanged(bool high) {
  if (high == scl_) return;
  // Updated before the edge is handled: if a Pull during SclFall comes back as an SDA change, it
  // must be seen with the clock low, or it would pass for a START or STOP.
  scl_ = high;
  if (high)
    SclRise();
  else
    SclFall();
}

void I2cBus::SdaChanged(bool high) {
  if (high == sda_) return;
  sda_ = high;
  if (!scl_) return;  // data may change while the clock is low
  if (high)
    OnStop();
  else
    OnStart();
}

namespace {
std::string Byte(uint8_t b) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02X", b);
  return buf;
}
std::string ChipName(I2cDevice* d) {
  const Part* part = dynamic_cast<const Part*>(d);
  return part ? part->PartName() : "a chip";
}
}  // namespace

// Accepted in every state, so it also leaves kIgnore and drops a half-received byte. A repeated
// START sends no End; the earlier chip stays in current_ until the new address byte is complete.
void I2cBus::OnStart() {
  if (Tracing()) Trace(state_ == State::kIdle ? "START" : "repeated START");
  stats_.starts++;
  state_ = State::kAddress;
  rises_ = 0;
  shift_ = 0;
  rise_in_transfer_ = false;
}

void I2cBus::OnStop() {
  if (Tracing()) Trace("STOP");
  stats_.stops++;
  if (current_) current_->End();
  current_ = nullptr;
  state_ = State::kIdle;
  Pull(false);
}

void I2cBus::SclRise() {
  CheckPhase(false);
  const SimTime now = clock_.Now();
  if (state_ != State::kIdle) {
    // OnStart clears rise_in_transfer_, so the pause between two transfers is not measured as a
    // bit; a stored period of 0 means none was measured yet.
    if (rise_in_transfer_ && (stats_.min_bit_period == 0 || now - last_rise_ < stats_.min_bit_period))
      stats_.min_bit_period = now - last_rise_;
    rise_in_transfer_ = true;
    last_rise_ = now;
  }
  switch (state_) {
    case State::kAddress:
    case State::kWrite:
      if (rises_ < 8) shift_ = static_cast<uint8_t>(shift_ << 1 | (sda_ ? 1 : 0));
      if (rises_ < 9) rises_++;
      break;
    case State::kRead:
      if (rises_ == 8) master_ack_ = !sda_;
      if (rises_ < 9) rises_++;
      break;
    default:
      break;
  }
}

void I2cBus::SclFall() {
  CheckPhase(true);
  switch (state_) {
    case State::kAddress:
      if (rises_ == 8) {
        stats_.bytes++;
        current_ = nullptr;
        // Of two chips with the same address, the one attached last answers. With shift_ = 0xD1
        // the address compared is 0xD0, and bit 0 asks for a read.
        for (I2cDevice* d : devices_)
          if (d->Address() == (shift_ & 0xFE)) current_ = d;
        if (Tracing())
          Trace("address " + Byte(shift_ & 0xFE) + ((shift_ & 1) ? " R " : " W ") +
                (current_ ? "ACK (" + ChipName(current_) + ")" : "NACK (no chip answered)"));
        if (!current_) {
          stats_.nacks++;
          state_ = State::kIgnore;
          return;
        }
        enter_read_ = shift_ & 1;
        current_->Begin(enter_read_);
        Pull(true);
      } else if (rises_ == 9) {
        Pull(false);
        rises_ = 0;
        if (enter_read_) {
          state_ = State::kRead;
          // The first data bit must be on SDA before the next rise, so the byte is fetched on the
          // fall that ends the acknowledge.
          shift_ = current_->Give();
          Pull(!(shift_ & 0x80));
        } else {
          state_ = State::kWrite;
          shift_ = 0;
        }
      }
      break;
    case State::kWrite:
      if (rises_ == 8) {
        stats_.bytes++;
        // A refused byte leaves the state at kWrite, so later bytes still reach the chip.
        const bool ack = current_->Take(shift_);
        if (!ack) stats_.nacks++;
        if (Tracing()) Trace("write " + Byte(shift_) + (ack ? " ACK (" : " NACK (") + ChipName(current_) + ")");
        Pull(ack);
      } else if (rises_ == 9) {
        Pull(false);
        rises_ = 0;
        shift_ = 0;
      }
      break;
    case State::kRead:
      if (rises_ >= 1 && rises_ <= 7) {
        // Bit 7 is already out, so the fall after rise n puts out bit 7 - n. For 0xA5, rise 1
        // gives bit 6 = 0 and SDA is pulled low; rise 2 gives bit 5 = 1 and SDA is released.
        Pull(!((shift_ >> (7 - rises_)) & 1));
      } else if (rises_ == 8) {
        stats_.bytes++;
        Pull(false);  // the master's acknowledge
      } else if (rises_ == 9) {
        rises_ = 0;
        if (Tracing())
          Trace("read " + Byte(shift_) + " from " + ChipName(current_) + (master_ack_ ? ", master ACK" : ", master NACK"));
        if (master_ack_) {
          shift_ = current_->Give();
          Pull(!(shift_ & 0x80));
        } else {
          state_ = State::kIgnore;  // the master's NACK ends the read; current_ stays for the STOP
        }
      }
      break;
    default:
      break;
  }
}

}  // namespace board
