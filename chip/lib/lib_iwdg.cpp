// Independent watchdog operations: key writes and the update flags.
#include "lib_iwdg.h"

// PR and RLR accept writes only after this key, so call it before IWDG_SetPrescaler and
// IWDG_SetReload.
void IWDG_WriteAccessEnable(void) { MDR_IWDG->KR = IWDG_KR_ACCESS; }
void IWDG_WriteAccessDisable(void) { MDR_IWDG->KR = 0; }
void IWDG_SetPrescaler(uint32_t prescaler) { MDR_IWDG->PR = prescaler & 7u; }
// The reload value has 12 bits; 0x1000 would be stored as 0.
void IWDG_SetReload(uint32_t reload) { MDR_IWDG->RLR = reload & 0xFFFu; }
void IWDG_ReloadCounter(void) { MDR_IWDG->KR = IWDG_KR_RELOAD; }
void IWDG_Enable(void) { MDR_IWDG->KR = IWDG_KR_START; }
FlagStatus IWDG_GetFlagStatus(uint32_t flag) { return (MDR_IWDG->SR & flag) ? SET : RESET; }
