// Clock controller (RST_CLK), gate 4.
#pragma once
#include "chip_types.h"

// The member order fixes the offsets, so a register added or dropped in the middle would shift the
// later ones. Most words serve several blocks at once, and changing one block's fields means
// reading the word and keeping the rest.
typedef struct {
  chip_reg32 CLOCK_STATUS;   // 0x00
  chip_reg32 PLL_CONTROL;    // 0x04
  chip_reg32 HS_CONTROL;     // 0x08
  chip_reg32 CPU_CLOCK;      // 0x0C
  chip_reg32 USB_CLOCK;      // 0x10
  chip_reg32 ADC_MCO_CLOCK;  // 0x14
  chip_reg32 RTC_CLOCK;      // 0x18
  chip_reg32 PER_CLOCK;      // 0x1C
  chip_reg32 CAN_CLOCK;      // 0x20
  chip_reg32 TIM_CLOCK;      // 0x24
  chip_reg32 UART_CLOCK;     // 0x28
  chip_reg32 SSP_CLOCK;      // 0x2C
  chip_reg32 ETH_CLOCK;      // 0x30
} MDR_RST_CLK_TypeDef;
static_assert(sizeof(MDR_RST_CLK_TypeDef) == 0x34);

#define RST_CLK_GATE 4u
#define MDR_RST_CLK_BASE CHIP_GATE_BASE(RST_CLK_GATE)
#define MDR_RST_CLK ((MDR_RST_CLK_TypeDef*)MDR_RST_CLK_BASE)

// CLOCK_STATUS
#define RST_CLK_CLOCK_STATUS_PLL_USB_RDY (1u << 0)
// Ready flags report on what PLL_CONTROL and HS_CONTROL switch on; a source has to be ready before
// CPU_CLOCK selects it, or the core is left without a usable clock.
#define RST_CLK_CLOCK_STATUS_PLL_CPU_RDY (1u << 1)
#define RST_CLK_CLOCK_STATUS_HSE_RDY (1u << 2)
// Pairs with HSE_ON2 in HS_CONTROL, the second oscillator, separate from HSE_ON and HSE_RDY.
#define RST_CLK_CLOCK_STATUS_HSE_RDY2 (1u << 3)
// PLL_CONTROL
#define RST_CLK_PLL_CONTROL_PLL_USB_ON (1u << 0)
#define RST_CLK_PLL_CONTROL_PLL_USB_RLD (1u << 1)
#define RST_CLK_PLL_CONTROL_PLL_CPU_ON (1u << 2)
#define RST_CLK_PLL_CONTROL_PLL_CPU_RLD (1u << 3)
#define RST_CLK_PLL_CONTROL_PLL_USB_MUL_Pos 4
#define RST_CLK_PLL_CONTROL_PLL_CPU_MUL_Pos 8
// Clear the field with this mask before OR-ing in a new value: 4 put over an old 9 without
// clearing would give 13.
#define RST_CLK_PLL_CONTROL_PLL_CPU_MUL_Msk (0xFu << 8)
// HS_CONTROL
#define RST_CLK_HS_CONTROL_HSE_ON (1u << 0)
#define RST_CLK_HS_CONTROL_HSE_BYP (1u << 1)
#define RST_CLK_HS_CONTROL_HSE_ON2 (1u << 2)
#define RST_CLK_HS_CONTROL_HSE_BYP2 (1u << 3)
// CPU_CLOCK
#define RST_CLK_CPU_CLOCK_CPU_C1_SEL_Pos 0
#define RST_CLK_CPU_CLOCK_CPU_C1_SEL_Msk (3u << 0)
// A single bit, unlike the neighbouring selectors, hence no position and mask pair.
#define RST_CLK_CPU_CLOCK_CPU_C2_SEL (1u << 2)
#define RST_CLK_CPU_CLOCK_CPU_C3_SEL_Pos 4
#define RST_CLK_CPU_CLOCK_CPU_C3_SEL_Msk (0xFu << 4)
// Bits 8..9, directly above the C3 field in bits 4..7; a C3 value above 15 would spill into this
// selector.
#define RST_CLK_CPU_CLOCK_HCLK_SEL_Pos 8
#define RST_CLK_CPU_CLOCK_HCLK_SEL_Msk (3u << 8)
// ADC_MCO_CLOCK
#define RST_CLK_ADC_MCO_CLOCK_ADC_C1_SEL_Pos 0
#define RST_CLK_ADC_MCO_CLOCK_ADC_C2_SEL_Pos 4
#define RST_CLK_ADC_MCO_CLOCK_ADC_C3_SEL_Pos 8
#define RST_CLK_ADC_MCO_CLOCK_ADC_CLK_EN (1u << 13)
// TIM_CLOCK: TIMER1..3 dividers and enables (TIMER4 lives in UART_CLOCK)
#define RST_CLK_TIM_CLOCK_TIM1_BRG_Pos 0
// Timer n of this word has its divider at bit 8 x (n - 1) and its enable at bit 23 + n: TIMER3
// uses bits 16 and 26.
#define RST_CLK_TIM_CLOCK_TIM2_BRG_Pos 8
#define RST_CLK_TIM_CLOCK_TIM3_BRG_Pos 16
#define RST_CLK_TIM_CLOCK_TIM1_CLK_EN (1u << 24)
#define RST_CLK_TIM_CLOCK_TIM2_CLK_EN (1u << 25)
#define RST_CLK_TIM_CLOCK_TIM3_CLK_EN (1u << 26)
// UART_CLOCK
#define RST_CLK_UART_CLOCK_UART1_BRG_Pos 0
#define RST_CLK_UART_CLOCK_UART2_BRG_Pos 8
// TIMER4 takes the third slot of this word, so a UART set-up that writes the whole register also
// rewrites TIMER4's divider and enable.
#define RST_CLK_UART_CLOCK_TIM4_BRG_Pos 16
#define RST_CLK_UART_CLOCK_UART1_CLK_EN (1u << 24)
#define RST_CLK_UART_CLOCK_UART2_CLK_EN (1u << 25)
#define RST_CLK_UART_CLOCK_TIM4_CLK_EN (1u << 26)
// SSP_CLOCK
#define RST_CLK_SSP_CLOCK_SSP1_BRG_Pos 0
#define RST_CLK_SSP_CLOCK_SSP2_BRG_Pos 8
#define RST_CLK_SSP_CLOCK_SSP3_BRG_Pos 16
#define RST_CLK_SSP_CLOCK_SSP1_CLK_EN (1u << 24)
#define RST_CLK_SSP_CLOCK_SSP2_CLK_EN (1u << 25)
#define RST_CLK_SSP_CLOCK_SSP3_CLK_EN (1u << 26)
// ETH_CLOCK
#define RST_CLK_ETH_CLOCK_ETH_BRG_Pos 0
#define RST_CLK_ETH_CLOCK_PHY_BRG_Pos 16
#define RST_CLK_ETH_CLOCK_ETH_CLK_EN (1u << 24)
// The PHY enable is bit 27, not the bit 25 that the pattern of the other clock words would
// suggest.
#define RST_CLK_ETH_CLOCK_PHY_CLK_EN (1u << 27)
#define RST_CLK_ETH_CLOCK_PHY_CLK_SEL_Pos 28

// Clock words the programs write as numbers, in the fields above.
static_assert((RST_CLK_ADC_MCO_CLOCK_ADC_CLK_EN | (15u << RST_CLK_ADC_MCO_CLOCK_ADC_C3_SEL_Pos) |
               (2u << RST_CLK_ADC_MCO_CLOCK_ADC_C2_SEL_Pos)) == 0x2F20,
              "ADC_MCO_CLOCK 0x2F20: converter clock on, ADC_C3 = ADC_C2 / 256, ADC_C2 = ADC_C1");
// The sum is 0x01000000 + 0x08000000 + 0x30000000. Both divider fields stay 0, and source 3 needs
// HSE2 running for the PHY to be clocked.
static_assert((RST_CLK_ETH_CLOCK_ETH_CLK_EN | RST_CLK_ETH_CLOCK_PHY_CLK_EN |
               (3u << RST_CLK_ETH_CLOCK_PHY_CLK_SEL_Pos)) == 0x39000000,
              "ETH_CLOCK 0x39000000: controller and PHY clocks on, the PHY from HSE2");
