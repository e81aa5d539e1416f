// UART operations. UART_Init takes its divisor from the UART clock as the
// clock controller is set at the time of the call: HCLK from CPU_CLOCK,
// PLL_CONTROL and CLOCK_STATUS, divided by the UART's BRG field in UART_CLOCK.
#pragma once
#include "reg_uart.h"
#include "reg_rst_clk.h"

// Oscillators behind the clock path.
#ifndef HSI_Value
#define HSI_Value 8000000u
#endif
#ifndef HSE_Value
#define HSE_Value 16000000u  // the board's crystal
#endif
#ifndef LSE_Value
#define LSE_Value 32768u
#endif
#ifndef LSI_Value
#define LSI_Value 40000u
#endif

// UART_BRGInit: UART clock = HCLK / 2^n
#define UART_HCLKdiv1 0u
#define UART_HCLKdiv2 1u
#define UART_HCLKdiv4 2u
#define UART_HCLKdiv8 3u
#define UART_HCLKdiv16 4u
#define UART_HCLKdiv32 5u
#define UART_HCLKdiv64 6u
#define UART_HCLKdiv128 7u

// Line-control codes: LCR_H bits, so that they can be ORed together.
#define UART_WordLength5b 0x0000u
#define UART_WordLength6b 0x0020u
#define UART_WordLength7b 0x0040u
#define UART_WordLength8b 0x0060u
#define UART_StopBits1 0x0000u
#define UART_StopBits2 UART_LCR_H_STP2
#define UART_Parity_No 0x0000u
#define UART_Parity_Odd UART_LCR_H_PEN
#define UART_Parity_Even (UART_LCR_H_PEN | UART_LCR_H_EPS)
#define UART_Parity_1 (UART_LCR_H_SPS | UART_LCR_H_PEN)
#define UART_Parity_0 (UART_LCR_H_SPS | UART_LCR_H_EPS | UART_LCR_H_PEN)
#define UART_FIFO_OFF 0x0000u
#define UART_FIFO_ON UART_LCR_H_FEN

// Control-register bits set by UART_Init: modem lines, enables, loop-back.
#define UART_HardwareFlowControl_None 0x0000u
#define UART_HardwareFlowControl_CTSEn UART_CR_CTSEN
#define UART_HardwareFlowControl_RTSEn UART_CR_RTSEN
#define UART_HardwareFlowControl_Out2 UART_CR_OUT2
#define UART_HardwareFlowControl_Out1 UART_CR_OUT1
#define UART_HardwareFlowControl_RTS UART_CR_RTS
#define UART_HardwareFlowControl_DTR UART_CR_DTR
#define UART_HardwareFlowControl_RXE UART_CR_RXE
#define UART_HardwareFlowControl_TXE UART_CR_TXE
#define UART_HardwareFlowControl_LBE UART_CR_LBE

// Interrupt sources (IMSC / MIS / ICR bits)
#define UART_IT_OE UART_IT_OE_Msk
#define UART_IT_BE UART_IT_BE_Msk
#define UART_IT_PE UART_IT_PE_Msk
#define UART_IT_FE UART_IT_FE_Msk
#define UART_IT_RT UART_IT_RT_Msk
#define UART_IT_TX UART_IT_TX_Msk
#define UART_IT_RX UART_IT_RX_Msk
#define UART_IT_DSR UART_IT_DSRM_Msk
#define UART_IT_DCD UART_IT_DCDM_Msk
#define UART_IT_CTS UART_IT_CTSM_Msk
#define UART_IT_RI UART_IT_RIM_Msk

// The UART settings window stores these codes and hands them to UART_Init unchanged.
static_assert(UART_WordLength5b == 0x0000u && UART_WordLength6b == 0x0020u && UART_WordLength7b == 0x0040u &&
              UART_WordLength8b == 0x0060u);
static_assert(UART_StopBits2 == 0x0008u);
static_assert(UART_Parity_Even == 0x0006u && UART_Parity_Odd == 0x0002u && UART_Parity_0 == 0x0086u &&
              UART_Parity_1 == 0x0082u);
static_assert((UART_HardwareFlowControl_RXE | UART_HardwareFlowControl_TXE) == 0x0300u);
static_assert((UART_IT_RX | UART_IT_TX) == 0x30u);

// Flags (FR bits)
#define UART_FLAG_RI UART_FR_RI
#define UART_FLAG_TXFE UART_FR_TXFE
#define UART_FLAG_RXFF UART_FR_RXFF
#define UART_FLAG_TXFF UART_FR_TXFF
#define UART_FLAG_RXFE UART_FR_RXFE
#define UART_FLAG_BUSY UART_FR_BUSY
#define UART_FLAG_DCD UART_FR_DCD
#define UART_FLAG_DSR UART_FR_DSR
#define UART_FLAG_CTS UART_FR_CTS

typedef struct {
  uint32_t UART_BaudRate;
  uint16_t UART_WordLength;
  uint16_t UART_StopBits;
  uint16_t UART_Parity;
  uint16_t UART_FIFOMode;
  uint16_t UART_HardwareFlowControl;
} UART_InitTypeDef;

void UART_DeInit(MDR_UART_TypeDef* uart);
// Returns ERROR, and leaves the UART untouched, when the UART clock is off or
// the baud rate needs a divisor outside 1..65535. On success the UART is
// left disabled: UART_Cmd starts it.
ErrorStatus UART_Init(MDR_UART_TypeDef* uart, const UART_InitTypeDef* init);
void UART_StructInit(UART_InitTypeDef* init);
void UART_BRGInit(MDR_UART_TypeDef* uart, uint32_t brg);
void UART_Cmd(MDR_UART_TypeDef* uart, FunctionalState state);
void UART_ITConfig(MDR_UART_TypeDef* uart, uint32_t it, FunctionalState state);
ITStatus UART_GetITStatus(MDR_UART_TypeDef* uart, uint32_t it);
void UART_ClearITPendingBit(MDR_UART_TypeDef* uart, uint32_t it);
FlagStatus UART_GetFlagStatus(MDR_UART_TypeDef* uart, uint32_t flag);
void UART_SendData(MDR_UART_TypeDef* uart, uint16_t data);
uint16_t UART_ReceiveData(MDR_UART_TypeDef* uart);
