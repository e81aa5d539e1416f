// Analog-to-digital converters ADC1 and ADC2, gate 17. 12-bit results;
// the converter clock is ADC_CLK of RST_CLK's ADC_MCO_CLOCK chain
// (REG_CLKS = 1) or HCLK / 2^REG_DIVCLK (REG_CLKS = 0); a conversion takes
// 28 of its periods. DELAY_GO and DELAY_ADC act only in the sequence modes.
#pragma once
#include "chip_types.h"

typedef struct {
  chip_reg32 ADC1_CFG;      // 0x00
  chip_reg32 ADC2_CFG;      // 0x04
  chip_reg32 ADC1_H_LEVEL;  // 0x08 window comparator, upper limit
  chip_reg32 ADC2_H_LEVEL;  // 0x0C
  chip_reg32 ADC1_L_LEVEL;  // 0x10 window comparator, lower limit
  chip_reg32 ADC2_L_LEVEL;  // 0x14
  chip_reg32 ADC1_RESULT;   // 0x18 result and its channel; reading clears EOCIF
  chip_reg32 ADC2_RESULT;   // 0x1C
  chip_reg32 ADC1_STATUS;   // 0x20 flags and interrupt enables
  chip_reg32 ADC2_STATUS;   // 0x24
  chip_reg32 ADC1_CHSEL;    // 0x28 channels of the channel-switching mode, one bit each
  chip_reg32 ADC2_CHSEL;    // 0x2C
} MDR_ADC_TypeDef;
static_assert(__builtin_offsetof(MDR_ADC_TypeDef, ADC1_RESULT) == 0x18);
static_assert(__builtin_offsetof(MDR_ADC_TypeDef, ADC1_STATUS) == 0x20);
static_assert(sizeof(MDR_ADC_TypeDef) == 0x30);

#define ADC_GATE 17u
#define MDR_ADC_BASE CHIP_GATE_BASE(ADC_GATE)
#define MDR_ADC ((MDR_ADC_TypeDef*)MDR_ADC_BASE)

// ADC1_CFG (ADC2_CFG has the same layout up to M_REF)
#define ADC1_CFG_REG_ADON (1u << 0)    // converter powered
#define ADC1_CFG_REG_GO (1u << 1)      // write 1: start one conversion
#define ADC1_CFG_REG_CLKS (1u << 2)    // 1 = ADC_CLK from RST_CLK, 0 = HCLK
#define ADC1_CFG_REG_SAMPLE (1u << 3)  // 1 = convert continuously
#define ADC1_CFG_REG_CHS_Pos 4
#define ADC1_CFG_REG_CHS_Msk (0x1Fu << 4)  // channel of single conversions
#define ADC1_CFG_REG_CHCH (1u << 9)        // step through the channels of CHSEL
#define ADC1_CFG_REG_RNGC (1u << 10)       // window comparator on
#define ADC1_CFG_M_REF (1u << 11)          // 1 = external reference
#define ADC1_CFG_REG_DIVCLK_Pos 12
#define ADC1_CFG_REG_DIVCLK_Msk (0xFu << 12)
#define ADC1_CFG_SYNC_CONVER (1u << 16)    // ADC2 starts with ADC1
#define ADC1_CFG_TS_EN (1u << 17)          // temperature sensor and reference on
#define ADC1_CFG_TS_BUF_EN (1u << 18)
#define ADC1_CFG_SEL_TS (1u << 19)         // convert the temperature sensor
#define ADC1_CFG_SEL_VREF (1u << 20)       // convert the internal reference
#define ADC1_CFG_RESERVED_Pos 21
#define ADC1_CFG_RESERVED_Msk (0xFu << 21) // reserved: written, no effect
#define ADC1_CFG_DELAY_GO_Pos 25
#define ADC1_CFG_DELAY_GO_Msk (7u << 25)   // pause between conversions of the sequence
#define ADC1_CFG_DELAY_ADC_Pos 28
#define ADC1_CFG_DELAY_ADC_Msk (0xFu << 28) // ADC2's start delay after ADC1
// ADCx_RESULT
#define ADC_RESULT_Msk 0x0FFFu
#define ADC_RESULT_CHANNEL_Pos 16
#define ADC_RESULT_CHANNEL_Msk (0x1Fu << 16)
// ADCx_STATUS
#define ADC_STATUS_FLG_REG_OVERWRITE (1u << 0)  // a result was lost; write 0 to clear
#define ADC_STATUS_FLG_REG_AWOIFEN (1u << 1)    // result outside the window; write 0 to clear
#define ADC_STATUS_FLG_REG_EOCIF (1u << 2)      // result ready
#define ADC_STATUS_AWOIF_IE (1u << 3)
#define ADC_STATUS_ECOIF_IE (1u << 4)

// The converter set-up the ADC module writes as a number, in the fields above.
static_assert((ADC1_CFG_REG_ADON | ADC1_CFG_REG_CLKS | ADC1_CFG_TS_EN | (15u << ADC1_CFG_REG_DIVCLK_Pos) |
               (7u << ADC1_CFG_DELAY_GO_Pos) | (15u << ADC1_CFG_DELAY_ADC_Pos) | (1u << 22) | (1u << 23) |
               (2u << ADC1_CFG_REG_CHS_Pos)) == 0xFEC2F025,
              "ADC1_CFG 0xFEC2F025: on, converter clock, sensor, DIVCLK 15, delays 7 and 15, channel 2");
static_assert((((0xFEC2F025u | 0x10u) & ADC1_CFG_REG_CHS_Msk) >> ADC1_CFG_REG_CHS_Pos) == 3,
              "ADC1_CFG |= 0x10 selects channel 3");
static_assert((0xFEC2F025u & ADC1_CFG_RESERVED_Msk) == ((1u << 22) | (1u << 23)),
              "of the reserved field, the set-up word holds bits 22 and 23");
