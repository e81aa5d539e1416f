// Program-memory (flash) controller, gate 3.
#pragma once
#include "chip_types.h"

typedef struct {
  chip_reg32 CMD;  // 0x00 wait states and programming control
  chip_reg32 ADR;  // 0x04
  chip_reg32 DI;   // 0x08
  chip_reg32 DO;   // 0x0C
  chip_reg32 KEY;  // 0x10
} MDR_EEPROM_TypeDef;
static_assert(sizeof(MDR_EEPROM_TypeDef) == 0x14);

#define EEPROM_GATE 3u
#define MDR_EEPROM_BASE CHIP_GATE_BASE(EEPROM_GATE)
#define MDR_EEPROM ((MDR_EEPROM_TypeDef*)MDR_EEPROM_BASE)

#define EEPROM_CMD_CON (1u << 0)
#define EEPROM_CMD_DELAY_Pos 3
#define EEPROM_CMD_DELAY_Msk (7u << 3)
