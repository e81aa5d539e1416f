// Test program: counts its starts in backup register REG_06 and records in
// REG_07 every start whose static variables did not begin at their initial
// values; then lets a short watchdog period run out.
#include "chip_lib.h"

static uint32_t initialised = 0x1234ABCD;
static uint32_t zeroed;

int main(void) {
  RST_CLK_PCLKcmd(RST_CLK_PCLK_BKP | RST_CLK_PCLK_IWDG, ENABLE);
  MDR_BKP->REG_06 = MDR_BKP->REG_06 + 1;
  if (initialised != 0x1234ABCD || zeroed != 0) MDR_BKP->REG_07 = MDR_BKP->REG_07 + 1;
  initialised = 0;
  zeroed = 0xFFFFFFFF;
  // (99 + 1) * 4 LSI periods = 10 ms to the reset.
  IWDG_WriteAccessEnable();
  IWDG_SetPrescaler(IWDG_Prescaler_4);
  IWDG_SetReload(99);
  IWDG_Enable();
  for (;;) __NOP();
}
