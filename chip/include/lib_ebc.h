// External bus operations.
#pragma once
#include "reg_ebc.h"

#define EBC_MODE_OFF 0u
#define EBC_MODE_ROM EBC_CONTROL_ROM
#define EBC_MODE_RAM EBC_CONTROL_RAM
#define EBC_MODE_NAND EBC_CONTROL_NAND
#define EBC_CPOL_POSITIVE 0u
#define EBC_CPOL_NEGATIVE EBC_CONTROL_CPOL
#define EBC_MODE_LITTLE_ENDIAN 0u
#define EBC_MODE_BIG_ENDIAN EBC_CONTROL_ENDIAN
// Longest setting of every timing and wait-state field.
#define EBC_CYCLES_MAX 15u

typedef struct {
  uint32_t EBC_Mode;
  uint32_t EBC_Cpol;
  uint32_t EBC_EndianMode;
  uint32_t EBC_WaitState;  // 0..15
  // NAND timings in HCLK cycles; a value above 15 is set as 15.
  uint32_t EBC_NandTrc;
  uint32_t EBC_NandTwc;
  uint32_t EBC_NandTrea;
  uint32_t EBC_NandTwp;
  uint32_t EBC_NandTwhr;
  uint32_t EBC_NandTalea;
  uint32_t EBC_NandTrr;
} EBC_InitTypeDef;

void EBC_DeInit(void);
// Defaults: bus off, positive strobes, little-endian, and every timing and
// wait state at its longest, which suits any part until told otherwise.
void EBC_StructInit(EBC_InitTypeDef* init);
void EBC_Init(const EBC_InitTypeDef* init);
// SET while the NAND's R/B line reports ready.
FlagStatus EBC_GetBusyStatus(void);
