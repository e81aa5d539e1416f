// Clock controller operations.
#pragma once
#include "reg_rst_clk.h"
#include "reg_bkp.h"
#include "reg_eeprom.h"

// PER_CLOCK gate bits: bit n gates the block at 0x40000000 + n * 0x8000.
#define RST_CLK_PCLK_EEPROM (1u << 3)
// The masks are distinct single bits and can be ORed to name several blocks. This one is bit 4:
// 0x40000000 + 4 * 0x8000 = 0x40020000.
#define RST_CLK_PCLK_RST_CLK (1u << 4)
#define RST_CLK_PCLK_DMA (1u << 5)
#define RST_CLK_PCLK_UART1 (1u << 6)
#define RST_CLK_PCLK_UART2 (1u << 7)
#define RST_CLK_PCLK_SSP1 (1u << 8)
#define RST_CLK_PCLK_POWER (1u << 11)
#define RST_CLK_PCLK_WWDG (1u << 12)
#define RST_CLK_PCLK_IWDG (1u << 13)
#define RST_CLK_PCLK_TIMER1 (1u << 14)
#define RST_CLK_PCLK_TIMER2 (1u << 15)
#define RST_CLK_PCLK_TIMER3 (1u << 16)
#define RST_CLK_PCLK_ADC (1u << 17)
#define RST_CLK_PCLK_DAC (1u << 18)
#define RST_CLK_PCLK_TIMER4 (1u << 19)
#define RST_CLK_PCLK_SSP2 (1u << 20)
#define RST_CLK_PCLK_PORTA (1u << 21)
#define RST_CLK_PCLK_PORTB (1u << 22)
#define RST_CLK_PCLK_PORTC (1u << 23)
#define RST_CLK_PCLK_PORTD (1u << 24)
#define RST_CLK_PCLK_PORTE (1u << 25)
// Must stay equal to ARINC429R_GATE (26), from which the receiver's base address is made; bit 28
// pairs with ARINC429T_GATE and bit 17 with ADC_GATE in the same way. If the two differ, the clock
// goes to another block.
#define RST_CLK_PCLK_ARINC429R (1u << 26)
#define RST_CLK_PCLK_BKP (1u << 27)
#define RST_CLK_PCLK_ARINC429T (1u << 28)
#define RST_CLK_PCLK_PORTF (1u << 29)
#define RST_CLK_PCLK_EBC (1u << 30)

// RST_CLK_HSEconfig
#define RST_CLK_HSE_OFF 0u
#define RST_CLK_HSE_ON RST_CLK_HS_CONTROL_HSE_ON
// Bypass carries the ON bit as well, so it is passed alone as a complete mode.
#define RST_CLK_HSE_Bypass (RST_CLK_HS_CONTROL_HSE_ON | RST_CLK_HS_CONTROL_HSE_BYP)
#define RST_CLK_HSE2_OFF 0u
#define RST_CLK_HSE2_ON RST_CLK_HS_CONTROL_HSE_ON2
// RST_CLK_CPU_PLLconfig: source (CPU_C1 selection) and multiplier
#define RST_CLK_CPU_PLLsrcHSIdiv1 0u
// Bit 0 of the code halves the source and bit 1 picks HSE over HSI, so HSE / 2 is 3.
#define RST_CLK_CPU_PLLsrcHSIdiv2 1u
#define RST_CLK_CPU_PLLsrcHSEdiv1 2u
#define RST_CLK_CPU_PLLsrcHSEdiv2 3u
#define RST_CLK_CPU_PLLmul1 0u
// The code is the multiplier less one. A 16 MHz HSE undivided with code 5 (times 6) gives 96 MHz,
// as does HSE / 2 with code 11 (times 12).
#define RST_CLK_CPU_PLLmul2 1u
#define RST_CLK_CPU_PLLmul3 2u
#define RST_CLK_CPU_PLLmul4 3u
#define RST_CLK_CPU_PLLmul5 4u
#define RST_CLK_CPU_PLLmul6 5u
#define RST_CLK_CPU_PLLmul7 6u
#define RST_CLK_CPU_PLLmul8 7u
#define RST_CLK_CPU_PLLmul9 8u
#define RST_CLK_CPU_PLLmul10 9u
#define RST_CLK_CPU_PLLmul11 10u
#define RST_CLK_CPU_PLLmul12 11u
#define RST_CLK_CPU_PLLmul13 12u
#define RST_CLK_CPU_PLLmul14 13u
#define RST_CLK_CPU_PLLmul15 14u
#define RST_CLK_CPU_PLLmul16 15u
// RST_CLK_CPUclkPrescaler: CPU_C3 divider
#define RST_CLK_CPUclkDIV1 0u
// Codes 8 + k divide by 2^(k + 1): 10 is 8 + 2, which divides by 8. The codes 1 to 7 have no name
// here.
#define RST_CLK_CPUclkDIV2 8u
#define RST_CLK_CPUclkDIV4 9u
#define RST_CLK_CPUclkDIV8 10u
#define RST_CLK_CPUclkDIV16 11u
#define RST_CLK_CPUclkDIV32 12u
#define RST_CLK_CPUclkDIV64 13u
#define RST_CLK_CPUclkDIV128 14u
#define RST_CLK_CPUclkDIV256 15u
// RST_CLK_CPUclkSelection: HCLK source
#define RST_CLK_CPUclkHSI 0u
// The PLL and the CPU_C3 divider affect HCLK only through this choice; the others take an
// oscillator directly.
#define RST_CLK_CPUclkCPU_C3 1u
#define RST_CLK_CPUclkLSE 2u
#define RST_CLK_CPUclkLSI 3u
// RST_CLK_LSEconfig
#define RST_CLK_LSE_OFF 0u
// The LSE switches are bits of the backup domain's REG_0F, not of the clock controller, hence the
// use of reg_bkp.h.
#define RST_CLK_LSE_ON BKP_REG_0F_LSE_ON
#define RST_CLK_LSE_Bypass (BKP_REG_0F_LSE_ON | BKP_REG_0F_LSE_BYP)
// EEPROM_SetLatency: program-memory wait states
#define EEPROM_Latency_0 (0u << EEPROM_CMD_DELAY_Pos)
// Values are already shifted into the DELAY field, so a bare count is wrong. Raise the wait states
// before raising HCLK, and lower them only after HCLK has dropped.
#define EEPROM_Latency_1 (1u << EEPROM_CMD_DELAY_Pos)
#define EEPROM_Latency_2 (2u << EEPROM_CMD_DELAY_Pos)
#define EEPROM_Latency_3 (3u << EEPROM_CMD_DELAY_Pos)
#define EEPROM_Latency_4 (4u << EEPROM_CMD_DELAY_Pos)
#define EEPROM_Latency_5 (5u << EEPROM_CMD_DELAY_Pos)
#define EEPROM_Latency_6 (6u << EEPROM_CMD_DELAY_Pos)
#define EEPROM_Latency_7 (7u << EEPROM_CMD_DELAY_Pos)

// Polls of the ready flags give up after this many register reads.
#define RST_CLK_HSE_ON_TIMEOUT 0x8000u
// The limit counts reads, not time: 0x8000 is 32768 reads, which pass sooner at a faster HCLK.
#define RST_CLK_PLL_ON_TIMEOUT 0x8000u
#define RST_CLK_LSE_ON_TIMEOUT 0x0600u

void RST_CLK_DeInit(void);
void RST_CLK_PCLKcmd(uint32_t periph, FunctionalState state);
void RST_CLK_HSEconfig(uint32_t mode);
// Check for success before choosing HSE as the PLL source, since the wait can end without a ready
// oscillator.
ErrorStatus RST_CLK_HSEstatus(void);
void RST_CLK_HSE2config(uint32_t mode);
ErrorStatus RST_CLK_HSE2status(void);
void RST_CLK_CPU_PLLconfig(uint32_t source, uint32_t mul);
void RST_CLK_CPU_PLLcmd(FunctionalState state);
ErrorStatus RST_CLK_CPU_PLLstatus(void);
void RST_CLK_CPU_PLLuse(FunctionalState state);
void RST_CLK_CPUclkPrescaler(uint32_t div);
void RST_CLK_CPUclkSelection(uint32_t source);
void RST_CLK_LSEconfig(uint32_t mode);
ErrorStatus RST_CLK_LSEstatus(void);
void EEPROM_SetLatency(uint32_t latency);
