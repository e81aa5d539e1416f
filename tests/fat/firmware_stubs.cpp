/*
 * Answers the firmware's tick, clock, barometer and watchdog calls from one shared board object.
 */
#include "firmware_stubs.h"

#include "bmp085.h"
#include "ds1339_RTC.h"
#include "itmr.h"
#include "wdt.h"

namespace fattest {
FakeBoard& Fake() {
  static FakeBoard board;
  return board;
}
}  // namespace fattest

using fattest::Fake;

uint32_t itmr_GetTick(void) { return Fake().tick; }
// Unsigned subtraction survives the tick's wrap; stime 100 with ival 10 becomes true at 111, not
// 110.
bool itmr_IsTime(uint32_t stime, uint32_t ival) { return Fake().tick - stime >= ival + 1; }
TTime ds1339_read_time(void) { return Fake().time; }
int16_t bmp085_read_temperature(void) { return Fake().temperature; }
int32_t get_pressure_mmHg(void) { return Fake().mmhg; }
void wdt_ReLoad(void) { Fake().reloads++; }
