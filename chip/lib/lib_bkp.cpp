// Backup domain and RTC operations.
#include "lib_bkp.h"

// Pulses the RTC reset bit with whole-register stores. These also clear everything else in REG_0F,
// including the RTC clock choice and the LSE oscillator bits, so both must be configured again
// afterwards.
void BKP_DeInit(void) {
  MDR_BKP->REG_0F = BKP_REG_0F_RTC_RESET;
  MDR_BKP->REG_0F = 0;
}

void BKP_RTCclkSource(uint32_t source) {
  MDR_BKP->REG_0F = (MDR_BKP->REG_0F & ~BKP_REG_0F_RTC_SEL_Msk) | ((source << BKP_REG_0F_RTC_SEL_Pos) & BKP_REG_0F_RTC_SEL_Msk);
}

// This sets a level, not a pulse: the reset bit stays set until a second call with DISABLE.
void BKP_RTC_Reset(FunctionalState state) {
  if (state != DISABLE)
    MDR_BKP->REG_0F |= BKP_REG_0F_RTC_RESET;
  else
    MDR_BKP->REG_0F &= ~BKP_REG_0F_RTC_RESET;
}

void BKP_RTC_Enable(FunctionalState state) {
  if (state != DISABLE)
    MDR_BKP->REG_0F |= BKP_REG_0F_RTC_EN;
  else
    MDR_BKP->REG_0F &= ~BKP_REG_0F_RTC_EN;
}

void BKP_RTC_SetPrescaler(uint32_t prescaler) { MDR_BKP->RTC_PRL = prescaler; }
void BKP_RTC_SetCounter(uint32_t value) { MDR_BKP->RTC_CNT = value; }
uint32_t BKP_RTC_GetCounter(void) { return MDR_BKP->RTC_CNT; }
void BKP_RTC_SetAlarm(uint32_t value) { MDR_BKP->RTC_ALRM = value; }
uint32_t BKP_RTC_GetDivider(void) { return MDR_BKP->RTC_DIV; }
FlagStatus BKP_RTC_GetFlagStatus(uint32_t flag) { return (MDR_BKP->RTC_CS & flag) ? SET : RESET; }
