// Test program: known texts on the LCD for the scenario tests of the screen
// commands. ASCII and Cyrillic rows, digits next to letters, an inverse word,
// the six symbols, a counter that goes up every 500 ms, and the backlight off
// from the fourth count to the sixth.
#include "chip_lib.h"
#include "clk.h"
#include "disp.h"
#include "itmr.h"
#include "mt12864j_drv.h"

// The 1 ms tick, as boardcheck's handler does it.
extern "C" void TIMER3_Handler(void) {
  TIMER_ClearFlag(MDR_TIMER3, TIMER_STATUS_CNT_ARR);
  itmr_AddTickCnt();
}

int main(void) {
  clk_CoreConfig();
  itmr_Init();
  disp_Init();
  disp_ShowStr(0, 0, "Hello, board!");
  disp_ShowStr(0, 1, "Привет, мир! Ёё");
  disp_ShowStr(0, 2, "0123456789 OK");
  const char* word = "Меню";
  for (uint16_t i = 0; word[i] != 0; i++) disp_ShowCharEx((uint16_t)(4 + i), 3, (uint8_t)word[i], 1);
  disp_ShowStr(0, 7, "\x01\x02\x03\x04\x05\x06");
  disp_ShowStr(0, 5, "count 0");  // drawn last: a scenario can wait for it
  uint32_t count = 0;
  uint32_t stime = itmr_GetTick();
  for (;;) {
    if (!itmr_IsTime(stime, 499)) continue;
    stime = itmr_GetTick();
    count++;
    mt12864j_PrintNum(5, 6 * FONT_WIDTH, count, 0);
    if (count == 4) disp_LedOff();
    if (count == 6) disp_LedOn();
  }
}
