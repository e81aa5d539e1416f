// 1 ms tick: TIMER3 counts the 96 MHz clock up to 96000 and interrupts.
#include "itmr.h"

#include "chip_lib.h"

// Keeps the count that timeouts are measured against: a caller saves itmr_GetTick and later hands
// it to itmr_IsTime. itmr_Delay spins on the same count, so it returns only while itmr_AddTickCnt
// keeps being called.
static volatile uint32_t TickCnt;
static TIMER_CntInitTypeDef TimerCnt;

void itmr_Init(void) {
  RST_CLK_PCLKcmd(RST_CLK_PCLK_RST_CLK | RST_CLK_PCLK_TIMER3, ENABLE);
  TIMER_DeInit(MDR_TIMER3);
  TIMER_BRGInit(MDR_TIMER3, TIMER_HCLKdiv1);
  TimerCnt.TIMER_IniCounter = 0;
  TimerCnt.TIMER_Prescaler = 0;
  TimerCnt.TIMER_Period = 96000;
  TimerCnt.TIMER_CounterMode = TIMER_CntMode_ClkFixedDir;
  TimerCnt.TIMER_CounterDirection = TIMER_CntDir_Up;
  TimerCnt.TIMER_EventSource = TIMER_EvSrc_None;
  TimerCnt.TIMER_FilterSampling = TIMER_FDTS_TIMER_CLK_div_1;
  TimerCnt.TIMER_ARR_UpdateMode = TIMER_ARR_Update_Immediately;
  TIMER_CntInit(MDR_TIMER3, &TimerCnt);
  TIMER_ITConfig(MDR_TIMER3, TIMER_STATUS_CNT_ARR, ENABLE);
  NVIC_SetPriority(TIMER3_IRQn, 3);
  NVIC_EnableIRQ(TIMER3_IRQn);
  TIMER_Cmd(MDR_TIMER3, ENABLE);
  TickCnt = 0;
}

uint32_t itmr_GetTick(void) { return chip_TickLoad(&TickCnt); }

// Unsigned subtraction stays right when the count wraps: from 0xFFFFFFFE to 3 is 5 ticks. The
// added 1 makes up for a start in mid-tick: ival 100 needs a difference of 101.
bool itmr_IsTime(uint32_t stime, uint32_t ival) { return (uint32_t)(itmr_GetTick() - stime) >= (uint32_t)(ival + 1); }

void itmr_Delay(uint32_t delay) {
  uint32_t start = itmr_GetTick();
  while (!itmr_IsTime(start, delay)) {
  }
}

void itmr_AddTickCnt(void) { TickCnt = TickCnt + 1; }
