// Board-functions menu: after a second, the DS1621S temperature, the
// BMP085's raw temperature / 1000 and the pressure in mmHg on the rows of
// the first three entries, refreshed on every cyclic event; the entries
// open the chips' screens.
#include <stdio.h>

#include "bmp085.h"
#include "console.h"
#include "disp.h"
#include "ds1621s_temp.h"
#include "func_main.h"
#include "itmr.h"

// These numbers are compared with Wnd.cur_elem, so they must follow the order of Elems: FE_RTC is
// 3 and the clock entry is the fourth row. A new entry needs its place in both.
enum { FE_DS1621, FE_BMP085, FE_PRESSURE, FE_RTC, FE_CURRENT, FE_MICROSD, FE_MRAM, FE_FRAM, FE_EEPROM, FE_SFLASH,
       FE_EXPANDER };

static bool EventProc(uint32_t code, uint32_t data);

// The first three labels are empty because ShowReadouts writes its own text on those rows.
BEGIN_WE_TABLE(Elems)
  DEFINE_WE(WET_BUTTON, 0, 0, 0, "", NULL)
  DEFINE_WE(WET_BUTTON, 0, 1, 0, "", NULL)
  DEFINE_WE(WET_BUTTON, 0, 2, 0, "", NULL)
  DEFINE_WE(WET_BUTTON, 0, 3, 0, "Часы реал. времени", NULL)
  DEFINE_WE(WET_BUTTON, 0, 4, 0, "Датчик тока", NULL)
  DEFINE_WE(WET_BUTTON, 0, 5, 0, "MicroSD карта", NULL)
  DEFINE_WE(WET_BUTTON, 0, 6, 0, "M-RAM", NULL)
  DEFINE_WE(WET_BUTTON, 0, 7, 0, "F-RAM", NULL)
  DEFINE_WE(WET_BUTTON, 0, 8, 0, "EEPROM", NULL)
  DEFINE_WE(WET_BUTTON, 0, 9, 0, "FLASH-память", NULL)
  DEFINE_WE(WET_BUTTON, 0, 10, 0, "Expander MCP23S18", NULL)
END_WE_TABLE()

static TWnd Wnd = {WND_ID_FUNC, Elems, EventProc, 0, 0, 0, false, NULL};
// Tick count at the latest opening of the menu; the delay before the first readout is measured
// from it.
static unsigned int stime;

// A readout goes on its own element's row, and only while that row is on
// screen: scrolled down, the entries below must not be covered.
static void ShowReadout(uint32_t ei, const char* text) {
  const int32_t row = Elems[ei].y - Wnd.y_top;
  if (row >= 0 && row < (int32_t)disp_YSize()) disp_ShowStr((uint16_t)(Elems[ei].x + 2), (uint16_t)row, text);
}

// Every refresh reads all three (the pressure needs the temperature first),
// shown or not, so the main loop's pace does not depend on the scroll.
static void ShowReadouts(void) {
  char text[32];
  // The DS1621S's whole degrees are a two's complement byte: 251 is -5 degC.
  snprintf(text, sizeof text, "Темп.(DS1621):%d*C", static_cast<int>(static_cast<int8_t>(ds1621s_readTemp())));
  ShowReadout(FE_DS1621, text);
  const int16_t raw = static_cast<int16_t>(bmp085_read_temperature() / 1000);
  snprintf(text, sizeof text, "Темп.(BMP085):%d*C", raw);
  ShowReadout(FE_BMP085, text);
  snprintf(text, sizeof text, "Давл. %d мм.рт.ст.", static_cast<int>(get_pressure_mmHg()));
  ShowReadout(FE_PRESSURE, text);
}

static bool EventProc(uint32_t code, uint32_t data) {
  // stime is not restarted here, so once the first second has passed the condition holds on each
  // later cycle too.
  if (code == WE_CYCLE && itmr_IsTime(stime, 1000)) ShowReadouts();
  if (code == WE_ELEM_ACT) {
    switch (Wnd.cur_elem) {
      case FE_DS1621:
      case FE_BMP085:
      case FE_PRESSURE:
      case FE_RTC: wnd_rtc(); break;
      case FE_CURRENT: wnd_current_sens(); break;
      case FE_MRAM: wnd_mram(); break;
      case FE_FRAM: wnd_fram(); break;
      case FE_EEPROM: wnd_eeprom(); break;
      case FE_SFLASH: wnd_sflash(); break;
      case FE_MICROSD: wnd_microsd(); break;
      case FE_EXPANDER: wnd_mcp23s18(); break;
      default: break;  // screens not built yet open nothing
    }
  }
  return false;
}

// Continuous conversion is started before the window opens, which gives the DS1621S the one-second
// delay to produce a value. Taking stime here makes each opening wait anew; a value from an
// earlier visit would let the readouts start at once.
void wnd_func(void) {
  ds1621S_cont_conversion();
  bmp085_read_temperature();
  stime = itmr_GetTick();
  console_OpenWnd(&Wnd);
}
