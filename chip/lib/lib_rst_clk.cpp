// Clock controller operations: gates, oscillators, PLL and the CPU clock path.
#include "lib_rst_clk.h"

namespace {
// The limit counts register reads, not time, so the real wait shortens as the CPU speeds up. Zero
// tries returns ERROR without a read.
ErrorStatus WaitFlag(chip_reg32& reg, uint32_t flag, uint32_t tries) {
  for (uint32_t i = 0; i < tries; i++)
    if (reg & flag) return SUCCESS;
  return ERROR;
}
}  // namespace

// CPU_CLOCK is cleared first so that the core has left the PLL path before the PLL and the crystal
// oscillators are stopped.
void RST_CLK_DeInit(void) {
  MDR_RST_CLK->CPU_CLOCK = 0;
  MDR_RST_CLK->PLL_CONTROL = 0;
  MDR_RST_CLK->HS_CONTROL = 0;
  MDR_RST_CLK->USB_CLOCK = 0;
  MDR_RST_CLK->ADC_MCO_CLOCK = 0;
  MDR_RST_CLK->RTC_CLOCK = 0;
  MDR_RST_CLK->CAN_CLOCK = 0;
  MDR_RST_CLK->TIM_CLOCK = 0;
  MDR_RST_CLK->UART_CLOCK = 0;
  MDR_RST_CLK->SSP_CLOCK = 0;
  MDR_RST_CLK->ETH_CLOCK = 0;
  // Every peripheral gate closes except those of the clock controller and the backup domain; other
  // drivers must open theirs again before touching registers.
  MDR_RST_CLK->PER_CLOCK = RST_CLK_PCLK_RST_CLK | RST_CLK_PCLK_BKP;
}

void RST_CLK_PCLKcmd(uint32_t periph, FunctionalState state) {
  if (state != DISABLE)
    MDR_RST_CLK->PER_CLOCK |= periph;
  else
    MDR_RST_CLK->PER_CLOCK &= ~periph;
}

// Clearing both bits first lets mode switch between crystal, bypass and off. The HSE2 bits in the
// same register are kept. Follow with RST_CLK_HSEstatus before using the clock.
void RST_CLK_HSEconfig(uint32_t mode) {
  const uint32_t mask = RST_CLK_HS_CONTROL_HSE_ON | RST_CLK_HS_CONTROL_HSE_BYP;
  MDR_RST_CLK->HS_CONTROL = (MDR_RST_CLK->HS_CONTROL & ~mask) | (mode & mask);
}

ErrorStatus RST_CLK_HSEstatus(void) {
  return WaitFlag(MDR_RST_CLK->CLOCK_STATUS, RST_CLK_CLOCK_STATUS_HSE_RDY, RST_CLK_HSE_ON_TIMEOUT);
}

void RST_CLK_HSE2config(uint32_t mode) {
  const uint32_t mask = RST_CLK_HS_CONTROL_HSE_ON2 | RST_CLK_HS_CONTROL_HSE_BYP2;
  MDR_RST_CLK->HS_CONTROL = (MDR_RST_CLK->HS_CONTROL & ~mask) | (mode & mask);
}

ErrorStatus RST_CLK_HSE2status(void) {
  return WaitFlag(MDR_RST_CLK->CLOCK_STATUS, RST_CLK_CLOCK_STATUS_HSE_RDY2, RST_CLK_HSE_ON_TIMEOUT);
}

// Expects a multiplier code one below the factor: 9 multiplies by 10. The source field also feeds
// the CPU path when the PLL is bypassed, so choose it while the core runs from another clock.
void RST_CLK_CPU_PLLconfig(uint32_t source, uint32_t mul) {
  MDR_RST_CLK->CPU_CLOCK = (MDR_RST_CLK->CPU_CLOCK & ~RST_CLK_CPU_CLOCK_CPU_C1_SEL_Msk) |
                           ((source << RST_CLK_CPU_CLOCK_CPU_C1_SEL_Pos) & RST_CLK_CPU_CLOCK_CPU_C1_SEL_Msk);
  MDR_RST_CLK->PLL_CONTROL = (MDR_RST_CLK->PLL_CONTROL & ~RST_CLK_PLL_CONTROL_PLL_CPU_MUL_Msk) |
                             ((mul << RST_CLK_PLL_CONTROL_PLL_CPU_MUL_Pos) & RST_CLK_PLL_CONTROL_PLL_CPU_MUL_Msk);
}

void RST_CLK_CPU_PLLcmd(FunctionalState state) {
  if (state != DISABLE)
    MDR_RST_CLK->PLL_CONTROL |= RST_CLK_PLL_CONTROL_PLL_CPU_ON;
  else
    MDR_RST_CLK->PLL_CONTROL &= ~RST_CLK_PLL_CONTROL_PLL_CPU_ON;
}

// Call after RST_CLK_CPU_PLLcmd and go on to RST_CLK_CPU_PLLuse only on SUCCESS.
ErrorStatus RST_CLK_CPU_PLLstatus(void) {
  return WaitFlag(MDR_RST_CLK->CLOCK_STATUS, RST_CLK_CLOCK_STATUS_PLL_CPU_RDY, RST_CLK_PLL_ON_TIMEOUT);
}

void RST_CLK_CPU_PLLuse(FunctionalState state) {
  if (state != DISABLE)
    MDR_RST_CLK->CPU_CLOCK |= RST_CLK_CPU_CLOCK_CPU_C2_SEL;
  else
    MDR_RST_CLK->CPU_CLOCK &= ~RST_CLK_CPU_CLOCK_CPU_C2_SEL;
}

// Codes below 8 pass the clock undivided; from 8 up each step halves it, so 9 divides by 4 and 15
// by 256.
void RST_CLK_CPUclkPrescaler(uint32_t div) {
  MDR_RST_CLK->CPU_CLOCK = (MDR_RST_CLK->CPU_CLOCK & ~RST_CLK_CPU_CLOCK_CPU_C3_SEL_Msk) |
                           ((div << RST_CLK_CPU_CLOCK_CPU_C3_SEL_Pos) & RST_CLK_CPU_CLOCK_CPU_C3_SEL_Msk);
}

// Comes last when raising the speed, once the source, PLL and prescaler are settled and the flash
// latency suits the new clock.
void RST_CLK_CPUclkSelection(uint32_t source) {
  MDR_RST_CLK->CPU_CLOCK = (MDR_RST_CLK->CPU_CLOCK & ~RST_CLK_CPU_CLOCK_HCLK_SEL_Msk) |
                           ((source << RST_CLK_CPU_CLOCK_HCLK_SEL_Pos) & RST_CLK_CPU_CLOCK_HCLK_SEL_Msk);
}

// The LSE bits sit in the backup domain, so its peripheral clock must be on.
void RST_CLK_LSEconfig(uint32_t mode) {
  const uint32_t mask = BKP_REG_0F_LSE_ON | BKP_REG_0F_LSE_BYP;
  MDR_BKP->REG_0F = (MDR_BKP->REG_0F & ~mask) | (mode & mask);
}

ErrorStatus RST_CLK_LSEstatus(void) {
  return WaitFlag(MDR_BKP->REG_0F, BKP_REG_0F_LSE_RDY, RST_CLK_LSE_ON_TIMEOUT);
}

// The latency is masked but not shifted, so it must already be in the position of the DELAY field.
void EEPROM_SetLatency(uint32_t latency) {
  MDR_EEPROM->CMD = (MDR_EEPROM->CMD & ~EEPROM_CMD_DELAY_Msk) | (latency & EEPROM_CMD_DELAY_Msk);
}
