// Clock tree set-up. A missing crystal or unlocked PLL is recorded and
// start-up goes on on a clock the chip can run from: without the crystal
// the PLL takes the 8 MHz internal oscillator, multiplied to the same
// 96 MHz; a PLL that does not lock is not switched in, and the CPU runs
// on the PLL's input (16 MHz crystal, or 8 MHz HSI without it).
#include "clk.h"

#include "chip_lib.h"
#include "error.h"
#include "misc.h"

#define HSI_CLK 8
#define HSI_PLL_MUL (CPU_CLK / HSI_CLK)  // 12

void clk_CoreConfig(void) {
  RST_CLK_HSEconfig(RST_CLK_HSE_ON);
  if (RST_CLK_HSEstatus() == ERROR) {
    error_SetError(HSE_ERROR);
    RST_CLK_CPU_PLLconfig(RST_CLK_CPU_PLLsrcHSIdiv1, HSI_PLL_MUL - 1);
  } else {
    RST_CLK_CPU_PLLconfig(RST_CLK_CPU_PLLsrcHSEdiv1, RST_CLK_CPU_PLLmul6);
  }
  RST_CLK_CPU_PLLcmd(ENABLE);
  const bool pll_locked = RST_CLK_CPU_PLLstatus() != ERROR;
  if (!pll_locked) error_SetError(PLL_ERROR);
  // Wait states for the fast clock before switching to it.
  RST_CLK_PCLKcmd(RST_CLK_PCLK_EEPROM, ENABLE);
  EEPROM_SetLatency(EEPROM_Latency_4);
  RST_CLK_CPU_PLLuse(pll_locked ? ENABLE : DISABLE);
  RST_CLK_CPUclkPrescaler(RST_CLK_CPUclkDIV1);
  RST_CLK_CPUclkSelection(RST_CLK_CPUclkCPU_C3);
  MDR_RST_CLK->PER_CLOCK = 0xFFFFFFFF;
}
