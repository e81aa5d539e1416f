// Current-sensor screen: each new ADC average of channel 3 as whole
// milliamperes: 0.706 mV per code, 1600 mV at no current, 70 mV per ampere.
#include <stdio.h>

#include "adc.h"
#include "console.h"
#include "disp.h"
#include "func_main.h"

static char ADCRes[32];

static bool EventProc(uint32_t code, uint32_t data);
static TWnd Wnd = {WND_ID_CURRENT_SENS, NULL, EventProc, 0, 0, 0, false, NULL};

static bool EventProc(uint32_t code, uint32_t data) {
  unsigned int sample = 0;
  func_CloseOnBack(code, data);
  switch (code) {
    case WE_DRAW:
      if (data == 0) disp_ShowStr(0, 0, "Значение тока:");
      break;
    case WE_CYCLE:
      if (adc_Work(&sample)) {
        unsigned int v = static_cast<unsigned int>(static_cast<float>(sample) * 706.0f / 1000.0f);
        v = v > 1600 ? (v - 1600) * 1000 : 0;
        v = v / 70;
        snprintf(ADCRes, sizeof ADCRes, "%3.3f мА", static_cast<double>(v));
        disp_ShowStr(0, 1, ADCRes);
      }
      break;
    default:
      break;
  }
  return true;
}

void wnd_current_sens(void) {
  adc_Init();
  console_OpenWnd(&Wnd);
}
