// What the test-file layer needs of the rest of the firmware, as a small
// fake: a tick, the DS1339's time and the barometer's readings that the
// test sets, and a count of watchdog reloads.
#pragma once
#include <cstdint>

#include "rtc.h"

namespace fattest {

struct FakeBoard {
  uint32_t tick = 0;
  TTime time{};
  int16_t temperature = 25123;
  int32_t mmhg = 760;
  uint64_t reloads = 0;
  // The DS1339 at hh:mm:ss plus `seconds`, on 10.06.16.
  void SetClock(unsigned hh, unsigned mm, unsigned ss, unsigned seconds) {
    const unsigned t = hh * 3600 + mm * 60 + ss + seconds;
    time = TTime{16, 6, 10, static_cast<uint16_t>(t / 3600 % 24), static_cast<uint16_t>(t / 60 % 60),
                 static_cast<uint16_t>(t % 60), 0};
  }
};

FakeBoard& Fake();

}  // namespace fattest
