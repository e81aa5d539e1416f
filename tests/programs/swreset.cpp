// Test program: asks the core for a system reset (SYSRESETREQ) on each of
// its first two starts, counting its starts in backup register REG_06; from
// the third start on it runs on.
#include "chip_lib.h"

int main(void) {
  RST_CLK_PCLKcmd(RST_CLK_PCLK_BKP, ENABLE);
  const uint32_t starts = MDR_BKP->REG_06 + 1;
  MDR_BKP->REG_06 = starts;
  if (starts <= 2) NVIC_SystemReset();
  for (;;) __NOP();
}
