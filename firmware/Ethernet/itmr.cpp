// 1 ms tick on TIMER1, at register level: ARR = core MHz x 1000.
#include "itmr.h"

#include "chip_lib.h"
#include "clk.h"

// Counts TIMER1 interrupts in one shared tick that the functions below poll, so itmr_Delay ends
// only while that interrupt is being served.
static volatile uint32_t TickCnt;

void itmr_Init(void) {
  MDR_TIMER1->CNT = 0;
  MDR_TIMER1->ARR = (PLL_Mul + 1) * FCLK * 1000;
  MDR_TIMER1->IE = TIMER_IE_CNT_ARR_EVENT_IE;
  MDR_TIMER1->CNTRL = TIMER_CNTRL_CNT_EN;
  NVIC_EnableIRQ(TIMER1_IRQn);
  TickCnt = 0;
}

extern "C" void TIMER1_Handler(void) {
  MDR_TIMER1->STATUS &= ~TIMER_STATUS_CNT_ARR_EVENT;
  TickCnt = TickCnt + 1;
}

uint32_t itmr_GetTick(void) { return chip_TickLoad(&TickCnt); }

// Unsigned subtraction survives counter wrap: start 0xFFFFFFFF and tick 2 give 3, enough for ival
// 2. The extra tick covers a start taken mid-millisecond.
bool itmr_IsTime(uint32_t stime, uint32_t ival) { return (uint32_t)(itmr_GetTick() - stime) >= (uint32_t)(ival + 1); }

void itmr_Delay(uint32_t delay) {
  uint32_t start = itmr_GetTick();
  while (!itmr_IsTime(start, delay)) {
  }
}
