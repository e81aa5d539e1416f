// External bus operations: bus mode and NAND timings.
#include "lib_ebc.h"

namespace {
// A timing too long for its field is set to the longest, never wrapped to a short one.
uint32_t Cycles(uint32_t value, uint32_t pos) {
  return (value > EBC_CYCLES_MAX ? EBC_CYCLES_MAX : value) << pos;
}
}  // namespace

void EBC_DeInit(void) {
  MDR_EBC->CONTROL = 0;
  MDR_EBC->NAND_CYCLES = 0;
}

void EBC_StructInit(EBC_InitTypeDef* init) {
  init->EBC_Mode = EBC_MODE_OFF;
  init->EBC_Cpol = EBC_CPOL_POSITIVE;
  init->EBC_EndianMode = EBC_MODE_LITTLE_ENDIAN;
  init->EBC_WaitState = EBC_CYCLES_MAX;
  init->EBC_NandTrc = EBC_CYCLES_MAX;
  init->EBC_NandTwc = EBC_CYCLES_MAX;
  init->EBC_NandTrea = EBC_CYCLES_MAX;
  init->EBC_NandTwp = EBC_CYCLES_MAX;
  init->EBC_NandTwhr = EBC_CYCLES_MAX;
  init->EBC_NandTalea = EBC_CYCLES_MAX;
  init->EBC_NandTrr = EBC_CYCLES_MAX;
}

void EBC_Init(const EBC_InitTypeDef* init) {
  // Timings first, so that the window opens with them in force.
  MDR_EBC->NAND_CYCLES =
      Cycles(init->EBC_NandTrc, EBC_NAND_CYCLES_TRC_Pos) | Cycles(init->EBC_NandTwc, EBC_NAND_CYCLES_TWC_Pos) |
      Cycles(init->EBC_NandTrea, EBC_NAND_CYCLES_TREA_Pos) | Cycles(init->EBC_NandTwp, EBC_NAND_CYCLES_TWP_Pos) |
      Cycles(init->EBC_NandTwhr, EBC_NAND_CYCLES_TWHR_Pos) | Cycles(init->EBC_NandTalea, EBC_NAND_CYCLES_TALEA_Pos) |
      Cycles(init->EBC_NandTrr, EBC_NAND_CYCLES_TRR_Pos);
  const uint32_t mode = init->EBC_Mode & (EBC_CONTROL_ROM | EBC_CONTROL_RAM | EBC_CONTROL_NAND);
  MDR_EBC->CONTROL = mode | (init->EBC_Cpol & EBC_CONTROL_CPOL) | (init->EBC_EndianMode & EBC_CONTROL_ENDIAN) |
                     Cycles(init->EBC_WaitState, EBC_CONTROL_WAIT_STATE_Pos);
}

FlagStatus EBC_GetBusyStatus(void) { return (MDR_EBC->CONTROL & EBC_CONTROL_BUSY) ? SET : RESET; }
