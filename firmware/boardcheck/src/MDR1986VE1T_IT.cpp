// Interrupt handlers: each does the time-critical part and returns.
#include "chip_lib.h"
#include "itmr.h"

extern "C" void TIMER2_Handler(void) {}

extern "C" void TIMER3_Handler(void) {
  TIMER_ClearFlag(MDR_TIMER3, TIMER_STATUS_CNT_ARR);
  itmr_AddTickCnt();
}
