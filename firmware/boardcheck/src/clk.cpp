// Clock tree set-up. A missing crystal or unlocked PLL is recorded and
// start-up goes on.
#include "clk.h"

#include "chip_lib.h"
#include "error.h"

void clk_CoreConfig(void) {
  RST_CLK_HSEconfig(RST_CLK_HSE_ON);
  if (RST_CLK_HSEstatus() == ERROR) error_SetError(HSE_ERROR);
  RST_CLK_CPU_PLLconfig(RST_CLK_CPU_PLLsrcHSEdiv1, RST_CLK_CPU_PLLmul6);
  RST_CLK_CPU_PLLcmd(ENABLE);
  if (RST_CLK_CPU_PLLstatus() == ERROR) error_SetError(PLL_ERROR);
  // Wait states for the fast clock before switching to it.
  RST_CLK_PCLKcmd(RST_CLK_PCLK_EEPROM, ENABLE);
  EEPROM_SetLatency(EEPROM_Latency_4);
  RST_CLK_CPU_PLLuse(ENABLE);
  RST_CLK_CPUclkPrescaler(RST_CLK_CPUclkDIV1);
  RST_CLK_CPUclkSelection(RST_CLK_CPUclkCPU_C3);
  MDR_RST_CLK->PER_CLOCK = 0xFFFFFFFF;
}
