// Interrupt handlers: each does the time-critical part and returns.
#include "adc.h"
#include "chip_lib.h"
#include "encoder.h"
#include "itmr.h"
#include "keyboard.h"
#include "mouse.h"
#include "uart.h"

extern "C" void UART1_Handler(void) { uart_IRQ(); }

// Owner of the PS/2 socket: 1 keyboard, 2 mouse (written by the PS/2 windows).
volatile uint8_t wnd_choose = WND_CHOOSE_KEYBOARD;

// Encoder phase A edge; the routine disarms the capture itself.
extern "C" void TIMER4_Handler(void) {
  if (TIMER_GetITStatus(MDR_TIMER4, TIMER_STATUS_CCR_CAP_CH3) == SET) {
    TIMER_ClearFlag(MDR_TIMER4, TIMER_STATUS_CCR_CAP_CH3);
    encoder_IRQProc();
  }
}

// PS/2 clock edge, for whichever device owns the socket.
extern "C" void TIMER1_Handler(void) {
  if (TIMER_GetITStatus(MDR_TIMER1, TIMER_STATUS_CCR_CAP_CH3) == SET) {
    TIMER_ClearFlag(MDR_TIMER1, TIMER_STATUS_CCR_CAP_CH3);
    if (wnd_choose == WND_CHOOSE_KEYBOARD)
      keyboard_IRQProc();
    else
      mouse_IRQProc();
  }
}

extern "C" void TIMER2_Handler(void) {}

extern "C" void TIMER3_Handler(void) {
  TIMER_ClearFlag(MDR_TIMER3, TIMER_STATUS_CNT_ARR);
  itmr_AddTickCnt();
}

extern "C" void ADC_Handler(void) { adc_IRQ(); }
