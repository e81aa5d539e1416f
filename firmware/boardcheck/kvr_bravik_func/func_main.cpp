/*
 * Starts the function board in dependency order, the select decoder and buses before the chips on
 * them, and gives its screens a shared handler for closing the top window.
 */
#include "func_main.h"

#include "bmp085.h"
#include "button.h"
#include "console.h"
#include "ds1339_RTC.h"
#include "i2c_soft.h"
#include "keyboard.h"
#include "mcp23s18.h"
#include "multiplexer.h"
#include "rtc.h"
#include "spi.h"

void func_CloseOnBack(uint32_t code, uint32_t data) {
  if ((code == WE_BUTTON && data == BTN_LEFT) || (code == WE_KEYS && data == KEY_ESC)) console_CloseWnd(0);
}

unsigned char func_Init(void) {
  multiplexer_Init();
  MULTI_CS_HIGH;
  spi_Init();
  i2c_init();
  clear_alarm();
  barometr_init();
  mcp23s18_Init();
  const TTime t = ds1339_read_time();
  // The chip holds two-digit years, hence the remainder.
  if (t.year == 0) rtc_set(START_DATA, START_MONTH, START_YEAR % 100, START_HOUR, START_MIN, START_SEC);
  return 0;
}
