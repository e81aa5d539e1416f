// Test program: writes to UART1 without first opening its clock gate, a
// firmware error; then sets its marker in backup register REG_06 and runs on.
#include "chip_lib.h"

int main(void) {
  MDR_UART1->CR = 0x0301;
  RST_CLK_PCLKcmd(RST_CLK_PCLK_BKP, ENABLE);
  MDR_BKP->REG_06 = 0x600D;
  for (;;) __NOP();
}
