// External bus controller (EBC), gate 30. In NAND mode the chip is reached
// through the window at 0x77000000: the address of each byte access selects
// the command bytes, the number of address cycles and the phase (see the
// NAND driver). NAND timings are counts of HCLK cycles, 0..15 each.
#pragma once
#include "chip_types.h"

typedef struct {
  chip_reg32 CONTROL;      // 0x00 bus mode, polarity, byte order, wait states, R/B line
  chip_reg32 NAND_CYCLES;  // 0x04 NAND timings
} MDR_EBC_TypeDef;
static_assert(sizeof(MDR_EBC_TypeDef) == 0x08);

#define EBC_GATE 30u
#define MDR_EBC_BASE CHIP_GATE_BASE(EBC_GATE)
#define MDR_EBC ((MDR_EBC_TypeDef*)MDR_EBC_BASE)

// NAND window: byte accesses only.
#define EBC_NAND_BASE 0x77000000u
#define EBC_NAND_SIZE 0x01000000u
#define MDR_NAND_BYTE(addr) (*(chip_reg8*)(uintptr_t)(addr))

// CONTROL
#define EBC_CONTROL_ROM (1u << 0)
#define EBC_CONTROL_RAM (1u << 1)
#define EBC_CONTROL_NAND (1u << 2)
#define EBC_CONTROL_CPOL (1u << 3)     // 1 = strobes active high
#define EBC_CONTROL_ENDIAN (1u << 4)   // 1 = big-endian
#define EBC_CONTROL_BUSY (1u << 7)     // read-only: level of the NAND R/B line, 1 = ready, 0 = busy
#define EBC_CONTROL_WAIT_STATE_Pos 12  // extra HCLK cycles of ROM/RAM accesses
#define EBC_CONTROL_WAIT_STATE_Msk (0xFu << 12)
// NAND_CYCLES
#define EBC_NAND_CYCLES_TRC_Pos 0    // read cycle
#define EBC_NAND_CYCLES_TWC_Pos 4    // write cycle
#define EBC_NAND_CYCLES_TREA_Pos 8   // read strobe to data valid
#define EBC_NAND_CYCLES_TWP_Pos 12   // write strobe width
#define EBC_NAND_CYCLES_TWHR_Pos 16  // write strobe high to read strobe low
#define EBC_NAND_CYCLES_TALEA_Pos 20 // ALE to read strobe
#define EBC_NAND_CYCLES_TRR_Pos 24   // ready to read strobe
#define EBC_NAND_CYCLES_Field_Msk 0xFu
