// Backup domain and RTC operations. The wait for a completed RTC write is
// left to the application (it bounds the wait on its own tick).
#pragma once
#include "reg_bkp.h"

#define BKP_RTC_LSIclk 0u
#define BKP_RTC_LSEclk 1u
#define BKP_RTC_HSIclk 2u
#define BKP_RTC_HSEclk 3u
#define BKP_RTC_FLAG_OWF BKP_RTC_CS_OWF
#define BKP_RTC_FLAG_SECF BKP_RTC_CS_SECF
#define BKP_RTC_FLAG_ALRF BKP_RTC_CS_ALRF
#define BKP_RTC_FLAG_WEC BKP_RTC_CS_WEC

void BKP_DeInit(void);
void BKP_RTCclkSource(uint32_t source);
void BKP_RTC_Reset(FunctionalState state);
void BKP_RTC_Enable(FunctionalState state);
void BKP_RTC_SetPrescaler(uint32_t prescaler);
void BKP_RTC_SetCounter(uint32_t value);
uint32_t BKP_RTC_GetCounter(void);
void BKP_RTC_SetAlarm(uint32_t value);
uint32_t BKP_RTC_GetDivider(void);
FlagStatus BKP_RTC_GetFlagStatus(uint32_t flag);
