// Independent watchdog on the 40 kHz LSI: prescaler 64, reload 4095.
#include "wdt.h"

#include "chip_lib.h"

void wdt_Init(void) {
  RST_CLK_PCLKcmd(RST_CLK_PCLK_IWDG, ENABLE);
  IWDG_WriteAccessEnable();
  IWDG_SetPrescaler(IWDG_Prescaler_64);
  while (IWDG_GetFlagStatus(IWDG_FLAG_PVU) != SET) {
  }
  IWDG_SetReload(0xFFF);
  IWDG_WriteAccessEnable();
  IWDG_ReloadCounter();
  IWDG_Enable();
}

void wdt_ReLoad(void) { IWDG_ReloadCounter(); }
