// Synchronous serial ports SSP1 and SSP2: gates 8 and 20. A PL022-style
// block: bit rate = SSP clock / (CPSDVSR x (1 + SCR)), CPSDVSR even, 2..254.
#pragma once
#include "chip_types.h"

typedef struct {
  chip_reg32 CR0;    // 0x00 frame format, clock phase and polarity, SCR
  chip_reg32 CR1;    // 0x04 loop-back, enable, master/slave, slave output
  chip_reg32 DR;     // 0x08 transmit and receive FIFOs, 4..16-bit frames
  chip_reg32 SR;     // 0x0C status
  chip_reg32 CPSR;   // 0x10 clock prescaler; bit 0 reads 0
  chip_reg32 IMSC;   // 0x14 interrupt mask, 1 = enabled
  chip_reg32 RIS;    // 0x18 raw interrupt status
  chip_reg32 MIS;    // 0x1C masked interrupt status
  chip_reg32 ICR;    // 0x20 write 1 clears ROR and RT
  chip_reg32 DMACR;  // 0x24
} MDR_SSP_TypeDef;
static_assert(__builtin_offsetof(MDR_SSP_TypeDef, CPSR) == 0x10);
static_assert(sizeof(MDR_SSP_TypeDef) == 0x28);

#define SSP1_GATE 8u
#define SSP2_GATE 20u
#define MDR_SSP1_BASE CHIP_GATE_BASE(SSP1_GATE)
#define MDR_SSP2_BASE CHIP_GATE_BASE(SSP2_GATE)
#define MDR_SSP1 ((MDR_SSP_TypeDef*)MDR_SSP1_BASE)
#define MDR_SSP2 ((MDR_SSP_TypeDef*)MDR_SSP2_BASE)

// CR0
#define SSP_CR0_DSS_Pos 0
#define SSP_CR0_DSS_Msk (0xFu << 0)  // frame length - 1, 3..15
#define SSP_CR0_FRF_Pos 4
#define SSP_CR0_FRF_Msk (3u << 4)    // 0 SPI, 1 TI synchronous serial, 2 Microwire
#define SSP_CR0_SPO (1u << 6)
#define SSP_CR0_SPH (1u << 7)
#define SSP_CR0_SCR_Pos 8
#define SSP_CR0_SCR_Msk (0xFFu << 8)
// CR1
#define SSP_CR1_LBM (1u << 0)
#define SSP_CR1_SSE (1u << 1)
#define SSP_CR1_MS (1u << 2)  // 1 = slave
#define SSP_CR1_SOD (1u << 3)
// SR
#define SSP_SR_TFE (1u << 0)
#define SSP_SR_TNF (1u << 1)
#define SSP_SR_RNE (1u << 2)
#define SSP_SR_RFF (1u << 3)
#define SSP_SR_BSY (1u << 4)
// CPSR
#define SSP_CPSR_CPSDVSR_Msk 0xFEu
// IMSC, RIS, MIS and ICR share one bit layout
#define SSP_IT_ROR_Msk (1u << 0)
#define SSP_IT_RT_Msk (1u << 1)
#define SSP_IT_RX_Msk (1u << 2)
#define SSP_IT_TX_Msk (1u << 3)
// DMACR
#define SSP_DMACR_RXDMAE (1u << 0)
#define SSP_DMACR_TXDMAE (1u << 1)
