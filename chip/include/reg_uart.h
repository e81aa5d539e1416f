// Serial ports UART1 and UART2: gates 6 and 7. A PL011-style block: the
// divisor is UART clock / (16 x baud) as a 16.6 fixed-point number in IBRD
// and FBRD, latched together with LCR_H by the write of LCR_H.
#pragma once
#include "chip_types.h"

typedef struct {
  chip_reg32 DR;       // 0x00 data; reads give the character and its error bits 8..11
  chip_reg32 RSR_ECR;  // 0x04 receive status; any write clears it
  uint32_t RESERVED0[4];
  chip_reg32 FR;       // 0x18 flags
  uint32_t RESERVED1;
  chip_reg32 ILPR;     // 0x20 IrDA low-power divisor
  chip_reg32 IBRD;     // 0x24 integer part of the divisor, 1..65535
  chip_reg32 FBRD;     // 0x28 fractional part, in 64ths
  chip_reg32 LCR_H;    // 0x2C line control
  chip_reg32 CR;       // 0x30 control
  chip_reg32 IFLS;     // 0x34 FIFO interrupt levels
  chip_reg32 IMSC;     // 0x38 interrupt mask, 1 = enabled
  chip_reg32 RIS;      // 0x3C raw interrupt status
  chip_reg32 MIS;      // 0x40 masked interrupt status
  chip_reg32 ICR;      // 0x44 write 1 clears the interrupt
  chip_reg32 DMACR;    // 0x48
} MDR_UART_TypeDef;
static_assert(__builtin_offsetof(MDR_UART_TypeDef, FR) == 0x18);
static_assert(__builtin_offsetof(MDR_UART_TypeDef, IBRD) == 0x24);
static_assert(__builtin_offsetof(MDR_UART_TypeDef, ICR) == 0x44);
static_assert(sizeof(MDR_UART_TypeDef) == 0x4C);

#define UART1_GATE 6u
#define UART2_GATE 7u
#define MDR_UART1_BASE CHIP_GATE_BASE(UART1_GATE)
#define MDR_UART2_BASE CHIP_GATE_BASE(UART2_GATE)
#define MDR_UART1 ((MDR_UART_TypeDef*)MDR_UART1_BASE)
#define MDR_UART2 ((MDR_UART_TypeDef*)MDR_UART2_BASE)

// DR: received error bits above the character
#define UART_DR_DATA_Msk 0xFFu
#define UART_DR_FE (1u << 8)
#define UART_DR_PE (1u << 9)
#define UART_DR_BE (1u << 10)
#define UART_DR_OE (1u << 11)
// RSR_ECR
#define UART_RSR_FE (1u << 0)
#define UART_RSR_PE (1u << 1)
#define UART_RSR_BE (1u << 2)
#define UART_RSR_OE (1u << 3)
// FR
#define UART_FR_CTS (1u << 0)
#define UART_FR_DSR (1u << 1)
#define UART_FR_DCD (1u << 2)
#define UART_FR_BUSY (1u << 3)
#define UART_FR_RXFE (1u << 4)
#define UART_FR_TXFF (1u << 5)
#define UART_FR_RXFF (1u << 6)
#define UART_FR_TXFE (1u << 7)
#define UART_FR_RI (1u << 8)
// IBRD / FBRD
#define UART_IBRD_Msk 0xFFFFu
#define UART_FBRD_Msk 0x3Fu
// LCR_H
#define UART_LCR_H_BRK (1u << 0)
#define UART_LCR_H_PEN (1u << 1)
#define UART_LCR_H_EPS (1u << 2)
#define UART_LCR_H_STP2 (1u << 3)
#define UART_LCR_H_FEN (1u << 4)
#define UART_LCR_H_WLEN_Pos 5
#define UART_LCR_H_WLEN_Msk (3u << 5)  // 0 = 5 bits .. 3 = 8 bits
#define UART_LCR_H_SPS (1u << 7)       // stick parity: EPS then gives the fixed bit's inverse
// CR
#define UART_CR_UARTEN (1u << 0)
#define UART_CR_SIREN (1u << 1)
#define UART_CR_SIRLP (1u << 2)
#define UART_CR_LBE (1u << 7)
#define UART_CR_TXE (1u << 8)
#define UART_CR_RXE (1u << 9)
#define UART_CR_DTR (1u << 10)
#define UART_CR_RTS (1u << 11)
#define UART_CR_OUT1 (1u << 12)
#define UART_CR_OUT2 (1u << 13)
#define UART_CR_RTSEN (1u << 14)
#define UART_CR_CTSEN (1u << 15)
// IFLS: 0 = 1/8 .. 4 = 7/8 full
#define UART_IFLS_TXIFLSEL_Pos 0
#define UART_IFLS_RXIFLSEL_Pos 3
// IMSC, RIS, MIS and ICR share one bit layout
#define UART_IT_RIM_Msk (1u << 0)
#define UART_IT_CTSM_Msk (1u << 1)
#define UART_IT_DCDM_Msk (1u << 2)
#define UART_IT_DSRM_Msk (1u << 3)
#define UART_IT_RX_Msk (1u << 4)
#define UART_IT_TX_Msk (1u << 5)
#define UART_IT_RT_Msk (1u << 6)
#define UART_IT_FE_Msk (1u << 7)
#define UART_IT_PE_Msk (1u << 8)
#define UART_IT_BE_Msk (1u << 9)
#define UART_IT_OE_Msk (1u << 10)
#define UART_IT_All_Msk 0x7FFu
// DMACR
#define UART_DMACR_RXDMAE (1u << 0)
#define UART_DMACR_TXDMAE (1u << 1)
#define UART_DMACR_DMAONERR (1u << 2)
