// 1 ms tick: TIMER1 counts the core clock, (PLL_Mul + 1) * 16000 counts a
// millisecond, and interrupts at the end of each period.
#include "itmr.h"

#include "MDR1986VE1T.h"
#include "misc.h"

static volatile uint32_t TickCnt;

void itmr_Init(void) {
  MDR_TIMER1->CNT = 0;
  MDR_TIMER1->ARR = (PLL_Mul + 1) * 16 * 1000;
  MDR_TIMER1->IE = TIMER_IE_CNT_ARR_EVENT_IE;
  MDR_TIMER1->CNTRL = TIMER_CNTRL_CNT_EN;
  NVIC_EnableIRQ(TIMER1_IRQn);
  TickCnt = 0;
}

extern "C" void TIMER1_Handler(void) {
  MDR_TIMER1->STATUS &= ~TIMER_STATUS_CNT_ARR;
  TickCnt = TickCnt + 1;
}

uint32_t itmr_GetTick(void) { return chip_TickLoad(&TickCnt); }

bool itmr_IsTime(uint32_t stime, uint32_t ival) { return (uint32_t)(itmr_GetTick() - stime) >= (uint32_t)(ival + 1); }

void itmr_Delay(uint32_t delay) {
  const uint32_t start = itmr_GetTick();
  while (!itmr_IsTime(start, delay)) {
  }
}
