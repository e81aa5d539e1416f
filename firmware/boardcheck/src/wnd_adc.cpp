// Analog loop test window: the input level of ADC channel 3 in millivolts
// and the DAC staircase in percent of full scale, both refreshed when a
// measuring cycle ends (once a second while the window is on top).
#include <stdio.h>

#include "adc.h"
#include "button.h"
#include "console.h"
#include "dac.h"
#include "disp.h"
#include "keyboard.h"
#include "wnds.h"

static char ADCRes[32];

static bool EventProc(uint32_t code, uint32_t data);

static TWnd AdcWnd = {WND_ID_ADC, NULL, EventProc, 0, 0, 0, false, NULL};

static bool EventProc(uint32_t code, uint32_t data) {
  if (code == WE_DRAW && data == 0) {
    disp_ShowStr(0, 0, "Уровень вх.сигнала:");
    disp_ShowStr(0, 2, "Уровень вых.сигнала:");
  } else if (code == WE_CYCLE) {
    unsigned int sample = 0;
    if (adc_Work(&sample)) {
      // One ADC code is 0.706 mV.
      const float mv = (float)sample * 706.0f / 1000.0f;
      snprintf(ADCRes, sizeof ADCRes, "%3.3f мВ", (double)mv);
      disp_ShowStr(0, 1, ADCRes);
      const float percent = (float)dac_Work() * 100.0f / (float)dac_GetMaxVal();
      snprintf(ADCRes, sizeof ADCRes, "%3.3f%%", (double)percent);
      disp_ShowStr(0, 3, ADCRes);
    }
  } else if ((code == WE_BUTTON && data == BTN_LEFT) || (code == WE_KEYS && data == KEY_ESC)) {
    console_CloseWnd(0);
  }
  return true;
}

void wnd_ADC(void) {
  adc_Init();
  console_OpenWnd(&AdcWnd);
}
