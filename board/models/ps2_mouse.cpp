/*
 * Answers the host's command bytes and turns movements into 3-byte packets, both queued through
 * the base class's Send. A command with an argument takes two calls of OnHostByte, with
 * awaiting_argument_ holding the command in between. Move sends nothing until 0xF4 has set
 * reporting_, and a reset, 0xF6 or power-on clears it again through Defaults. The self-test report
 * comes later from a clock event, which a new host byte or power-on cancels.
 */
#include "ps2_mouse.h"

#include <algorithm>

namespace board {

void Ps2Mouse::Defaults() {
  reporting_ = false;
  sample_rate_ = 100;
  resolution_ = 2;
}

void Ps2Mouse::PowerOn() {
  Ps2Device::PowerOn();
  clock_.Cancel(self_test_);
  Defaults();
  awaiting_argument_ = 0;
}

bool Ps2Mouse::Move(int dx, int dy, bool left, bool right, bool middle) {
  if (!reporting_ || !Present()) return false;
  // Overflow is judged before the clamp, which would hide it. The sign bit is the ninth bit of
  // each value: dx = -3, dy = 0 with no buttons gives 0x18 0xFD 0x00.
  const bool x_over = dx < -256 || dx > 255, y_over = dy < -256 || dy > 255;
  dx = std::clamp(dx, -256, 255);
  dy = std::clamp(dy, -256, 255);
  const uint8_t first = static_cast<uint8_t>((left ? 0x01 : 0) | (right ? 0x02 : 0) | (middle ? 0x04 : 0) | 0x08 |
                                             (dx < 0 ? 0x10 : 0) | (dy < 0 ? 0x20 : 0) | (x_over ? 0x40 : 0) |
                                             (y_over ? 0x80 : 0));
  // Kept for the 0xE9 status answer.
  left_ = left;
  right_ = right;
  middle_ = middle;
  Send({first, static_cast<uint8_t>(dx & 0xFF), static_cast<uint8_t>(dy & 0xFF)});
  return true;
}

void Ps2Mouse::OnHostByte(uint8_t value) {
  // A command supersedes whatever was still to be said, the self-test report included.
  ClearOutput();
  clock_.Cancel(self_test_);
  auto answer = [this](std::vector<uint8_t> bytes) {
    last_sent_ = bytes.back();
    Send(bytes);
  };
  // Taken before the switch, so that a sample rate of 100 (0x64) is not answered as an unknown
  // command.
  if (awaiting_argument_) {
    if (awaiting_argument_ == 0xF3) sample_rate_ = value;
    if (awaiting_argument_ == 0xE8) resolution_ = value & 3;
    awaiting_argument_ = 0;
    answer({0xFA});
    return;
  }
  switch (value) {
    case 0xFF:  // reset: acknowledge, self-test, report
      Defaults();
      answer({0xFA});
      self_test_ = clock_.After(kSelfTest, [this] {
        // The event has fired, so its id must not be cancelled later.
        self_test_ = Clock::kNoEvent;
        last_sent_ = 0x00;
        Send({0xAA, 0x00});
      });
      break;
    case 0xFE: Send({last_sent_}); break;  // resend
    case 0xF6: Defaults(); answer({0xFA}); break;
    case 0xF5: reporting_ = false; answer({0xFA}); break;
    case 0xF4: reporting_ = true; answer({0xFA}); break;
    case 0xF3:
    case 0xE8:
      awaiting_argument_ = value;
      answer({0xFA});
      break;
    case 0xF2: answer({0xFA, 0x00}); break;
    case 0xE9:
      answer({0xFA,
              static_cast<uint8_t>((reporting_ ? 0x20 : 0) | (left_ ? 0x04 : 0) | (middle_ ? 0x02 : 0) |
                                   (right_ ? 0x01 : 0)),
              static_cast<uint8_t>(resolution_), static_cast<uint8_t>(sample_rate_)});
      break;
    case 0xEA:  // stream mode
    case 0xE6:  // scaling 1:1
    case 0xE7:  // scaling 2:1
      answer({0xFA});
      break;
    default: answer({0xFE}); break;
  }
}

}  // namespace board
