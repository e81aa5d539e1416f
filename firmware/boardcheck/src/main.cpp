// Board-test program: start-up in a fixed order, then the endless main loop.
#include "clk.h"
#include "itmr.h"
#include "rtc.h"
#include "wdt.h"

int main(void) {
  clk_CoreConfig();
  itmr_Init();
  rtc_Init();
  wdt_Init();
  rtc_Init();
  for (;;) {
    rtc_Work();
    wdt_ReLoad();
  }
}
