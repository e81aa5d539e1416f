#include "ps2_device.h"

namespace board {

namespace {
constexpr size_t kFromHostKept = 4096;
}

Ps2Device::Ps2Device(Clock& clock, Net& clock_line, Net& data_line)
    : clock_(clock),
      clock_line_(clock_line),
      data_line_(data_line),
      clock_driver_(clock_line.AddDriver("PS/2 device")),
      data_driver_(data_line.AddDriver("PS/2 device")) {
  clock_line_.OnChange([this](bool level) { OnClockChange(level); });
  // A host that let go of the data line may be ready for bytes held back.
  data_line_.OnChange([this](bool level) {
    if (level && Present() && state_ == State::kIdle && !out_.empty()) ScheduleSend(kInhibitRecovery);
  });
}

void Ps2Device::Plug(bool plugged) {
  if (plugged == plugged_) return;
  PowerOn();
  plugged_ = plugged;
  PullClock(false);
  PullData(false);
}

void Ps2Device::PowerOn() {
  clock_.Cancel(step_event_);
  clock_.Cancel(send_event_);
  out_.clear();
  state_ = State::kIdle;
  host_low_since_.reset();
  PullClock(false);
  PullData(false);
}

void Ps2Device::PullClock(bool low) {
  pull_clock_ = low && Present();
  clock_line_.Drive(clock_driver_, plugged_ && pull_clock_);
}

void Ps2Device::PullData(bool low) {
  pull_data_ = low && Present();
  data_line_.Drive(data_driver_, plugged_ && pull_data_);
}

void Ps2Device::Later(SimTime delay, void (Ps2Device::*step)()) {
  step_event_ = clock_.After(delay, [this, step] {
    step_event_ = Clock::kNoEvent;
    if (!Present()) {
      // Gone (unplugged or failed) half-way: the lines are let go.
      state_ = State::kIdle;
      PullClock(false);
      PullData(false);
      return;
    }
    (this->*step)();
  });
}

void Ps2Device::Send(const std::vector<uint8_t>& bytes, bool bad_parity) {
  if (!Present()) return;  // nobody to send them
  for (uint8_t b : bytes) {
    const bool parity = Ps2Parity(b) != bad_parity;
    out_.push_back(static_cast<uint16_t>((b << 1) | (parity ? 1u << 9 : 0u) | (1u << 10)));
  }
  ScheduleSend(kByteGap);
}

void Ps2Device::ClearOutput() {
  if (state_ == State::kSending && !out_.empty()) {
    const uint16_t in_flight = out_.front();
    out_.clear();
    out_.push_back(in_flight);
  } else {
    out_.clear();
  }
}

void Ps2Device::ScheduleSend(SimTime delay) {
  if (clock_.Pending(send_event_)) return;
  send_event_ = clock_.After(delay, [this] {
    send_event_ = Clock::kNoEvent;
    TryToSend();
  });
}

void Ps2Device::OnClockChange(bool level) {
  if (!Present()) return;
  if (!level) {
    if (pull_clock_) return;  // the device's own clock pulse
    host_low_since_ = clock_.Now();
    if (state_ == State::kSending) AbortFrame();
    return;
  }
  if (!host_low_since_) return;  // end of the device's own pulse
  const SimTime low_for = clock_.Now() - *host_low_since_;
  host_low_since_.reset();
  if (state_ != State::kIdle) return;
  if (low_for >= kRtsMinLow && !DataLine()) {
    // Request to send: the data line low is the host's start bit.
    state_ = State::kReceiving;
    bit_ = 0;
    rx_ = 0;
    clock_.Cancel(send_event_);
    Later(kRtsResponse, &Ps2Device::RxFall);
    return;
  }
  if (!out_.empty()) ScheduleSend(kInhibitRecovery);
}

void Ps2Device::TryToSend() {
  if (!Present() || state_ != State::kIdle || out_.empty()) return;
  // Clock low: the host inhibits; data low: the host is about to send. Both retry on release.
  if (!ClockLine() || !DataLine()) return;
  state_ = State::kSending;
  bit_ = 0;
  TxData();
}

void Ps2Device::TxData() {
  if (!ClockLine()) {
    AbortFrame();
    return;
  }
  PullData(((out_.front() >> bit_) & 1u) == 0);
  Later(kHalfPeriod / 2, &Ps2Device::TxFall);
}

void Ps2Device::TxFall() {
  if (!ClockLine()) {
    AbortFrame();
    return;
  }
  PullClock(true);
  Later(kHalfPeriod, &Ps2Device::TxRise);
}

void Ps2Device::TxRise() {
  PullClock(false);
  bit_++;
  if (bit_ == 11) {
    PullData(false);
    out_.pop_front();
    frames_sent_++;
    state_ = State::kIdle;
    ScheduleSend(kByteGap);
    return;
  }
  if (!ClockLine()) {
    // The host holds the clock low over the device's release: inhibited.
    host_low_since_ = clock_.Now();
    AbortFrame();
    return;
  }
  Later(kHalfPeriod / 2, &Ps2Device::TxData);
}

void Ps2Device::AbortFrame() {
  clock_.Cancel(step_event_);
  PullClock(false);
  PullData(false);
  state_ = State::kIdle;
  frames_aborted_++;
  // The frame stays first in the queue; it goes again once the host lets the clock go.
}

void Ps2Device::RxFall() {
  if (!ClockLine()) {
    // The host took the clock back: the request is dropped.
    state_ = State::kIdle;
    return;
  }
  PullClock(true);
  Later(kRxHalfPeriod, &Ps2Device::RxRise);
}

void Ps2Device::RxRise() {
  PullClock(false);
  // Data bits 0-7, parity, stop: each taken as the clock rises.
  if (DataLine()) rx_ |= static_cast<uint16_t>(1u << bit_);
  bit_++;
  if (bit_ < 10)
    Later(kRxHalfPeriod, &Ps2Device::RxFall);
  else
    Later(kRxHalfPeriod / 2, &Ps2Device::RxAck);
}

void Ps2Device::RxAck() {
  if (!((rx_ >> 9) & 1u)) {
    // No stop bit: the host still holds the data line. No acknowledge.
    Finish();
    return;
  }
  // Acknowledge: data low over one more clock pulse.
  PullData(true);
  step_event_ = clock_.After(kRxHalfPeriod / 2, [this] {
    PullClock(true);
    step_event_ = clock_.After(kRxHalfPeriod, [this] {
      PullClock(false);
      step_event_ = clock_.After(Micros(5), [this] {
        step_event_ = Clock::kNoEvent;
        PullData(false);
        Finish();
      });
    });
  });
}

void Ps2Device::Finish() {
  state_ = State::kIdle;
  const uint8_t value = static_cast<uint8_t>(rx_ & 0xFFu);
  const bool parity_ok = (((rx_ >> 8) & 1u) != 0) == Ps2Parity(value);
  const bool framed = ((rx_ >> 9) & 1u) != 0;
  if (from_host_.size() >= kFromHostKept) from_host_.erase(from_host_.begin(), from_host_.begin() + kFromHostKept / 2);
  from_host_.push_back({value, parity_ok && framed, clock_.Now()});
  ScheduleSend(kAnswerDelay);
  if (!Present()) return;
  if (parity_ok && framed) {
    OnHostByte(value);
  } else {
    ClearOutput();
    Send({0xFE});  // resend
  }
}

}  // namespace board
