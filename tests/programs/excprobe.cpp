// Test program: records in Trace, one letter per step, the order in which
// the main code and the handlers of three interrupt lines and PendSV run,
// so that both engines can be held to ARMv6-M's rules: preemption only by a
// higher priority, the lower number first at equal priority, PRIMASK, WFI.
// Upper case: a handler starts; lower case: it ends. Marks are inline, so
// that an interrupt taken late after CPSIE shows in the order.
#include "chip_lib.h"

static volatile char Trace[64];
static volatile uint32_t TraceLen;
static volatile uint32_t Wakes;

static inline __attribute__((always_inline)) void Mark(char c) {
  const uint32_t n = TraceLen;
  if (n < sizeof Trace - 1) {
    Trace[n] = c;
    TraceLen = n + 1;
  }
}

static void Pend(IRQn_Type irq) {
  NVIC_SetPendingIRQ(irq);
  __DSB();
  __ISB();
}

// Line 0 (priority 2) pends line 1 (priority 1): line 1 preempts it.
extern "C" void MIL_STD_1553B2_Handler(void) {
  Mark('A');
  if (TraceLen == 2) Pend(MIL_STD_1553B1_IRQn);
  Mark('a');
}
// Line 1 (priority 1) pends line 0: it waits until line 1 is done.
extern "C" void MIL_STD_1553B1_Handler(void) {
  Mark('B');
  if (TraceLen == 7) Pend(MIL_STD_1553B2_IRQn);
  Mark('b');
}
// Line 2 has priority 2, as line 0 has.
extern "C" void USB_Handler(void) {
  Mark('C');
  Mark('c');
}
extern "C" void PendSV_Handler(void) {
  Mark('P');
  Mark('p');
}
extern "C" void TIMER2_Handler(void) {
  TIMER_Cmd(MDR_TIMER2, DISABLE);
  TIMER_ClearFlag(MDR_TIMER2, TIMER_STATUS_CNT_ARR);
  Mark('T');
}

static void StartTimer2(void) {
  RST_CLK_PCLKcmd(RST_CLK_PCLK_TIMER2, ENABLE);
  TIMER_DeInit(MDR_TIMER2);
  TIMER_BRGInit(MDR_TIMER2, TIMER_HCLKdiv1);
  TIMER_CntInitTypeDef cnt;
  TIMER_CntStructInit(&cnt);
  cnt.TIMER_Period = 8000;  // 1 ms at 8 MHz
  TIMER_CntInit(MDR_TIMER2, &cnt);
  TIMER_ITConfig(MDR_TIMER2, TIMER_STATUS_CNT_ARR, ENABLE);
  NVIC_EnableIRQ(TIMER2_IRQn);
  TIMER_Cmd(MDR_TIMER2, ENABLE);
}

int main(void) {
  NVIC_SetPriority(MIL_STD_1553B2_IRQn, 2);
  NVIC_SetPriority(MIL_STD_1553B1_IRQn, 1);
  NVIC_SetPriority(USB_IRQn, 2);
  NVIC_SetPriority(PendSV_IRQn, 3);
  NVIC_EnableIRQ(MIL_STD_1553B2_IRQn);
  NVIC_EnableIRQ(MIL_STD_1553B1_IRQn);
  NVIC_EnableIRQ(USB_IRQn);

  Mark('m');                      // 1: preemption: A B b a
  Pend(MIL_STD_1553B2_IRQn);
  Mark('m');                      // 6: no preemption by a lower priority: B b A a
  Pend(MIL_STD_1553B1_IRQn);
  Mark('m');                      // 11: masked, then in priority order: B b C c A a ... P p
  __disable_irq();
  Pend(USB_IRQn);
  Pend(MIL_STD_1553B2_IRQn);
  Pend(MIL_STD_1553B1_IRQn);
  SCB->ICSR = SCB_ICSR_PENDSVSET;
  __DSB();
  __ISB();
  Mark('x');
  __enable_irq();
  Mark('m');
  __disable_irq();                // WFI wakes for a masked pending line, which runs after CPSIE
  Pend(USB_IRQn);
  __WFI();
  Wakes = Wakes + 1;
  Mark('w');
  __enable_irq();
  Mark('m');
  StartTimer2();                  // WFI sleeps until the timer's interrupt
  __WFI();
  Mark('w');
  Mark('.');
  for (;;) __WFI();
}
