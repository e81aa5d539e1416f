// Digital-to-analog converters DAC0 and DAC1, gate 18. 12-bit values; each
// data register carries its own converter in the low field and the other
// converter in the high field, for synchronous updates.
#pragma once
#include "chip_types.h"

typedef struct {
  chip_reg32 CFG;        // 0x00
  chip_reg32 DAC1_DATA;  // 0x04 DAC0 output value
  chip_reg32 DAC2_DATA;  // 0x08 DAC1 output value
} MDR_DAC_TypeDef;
static_assert(sizeof(MDR_DAC_TypeDef) == 0x0C);

#define DAC_GATE 18u
#define MDR_DAC_BASE CHIP_GATE_BASE(DAC_GATE)
#define MDR_DAC ((MDR_DAC_TypeDef*)MDR_DAC_BASE)

// CFG
#define DAC_CFG_M_REF0 (1u << 0)  // 1 = DAC0 uses the external reference
#define DAC_CFG_M_REF1 (1u << 1)
#define DAC_CFG_ON_DAC0 (1u << 2)
#define DAC_CFG_ON_DAC1 (1u << 3)
#define DAC_CFG_SYNC_A (1u << 4)  // a write of either data register updates both outputs
// DAC1_DATA
#define DAC1_DATA_DAC0DATA_Pos 0
#define DAC1_DATA_DAC0DATA_Msk (0xFFFu << 0)
#define DAC1_DATA_DAC1DATA_Pos 16
#define DAC1_DATA_DAC1DATA_Msk (0xFFFu << 16)
// DAC2_DATA
#define DAC2_DATA_DAC1DATA_Pos 0
#define DAC2_DATA_DAC1DATA_Msk (0xFFFu << 0)
#define DAC2_DATA_DAC0DATA_Pos 16
#define DAC2_DATA_DAC0DATA_Msk (0xFFFu << 16)

// What the DAC module writes as numbers.
static_assert(DAC_CFG_ON_DAC0 == 0x4, "DAC CFG 0x4: DAC0 on, reference bits 0");
static_assert(DAC1_DATA_DAC0DATA_Msk == 0xFFF, "DAC0's value field: bits 0..11");
