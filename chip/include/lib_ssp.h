// SSP operations.
#pragma once
#include "reg_ssp.h"
#include "reg_rst_clk.h"

// SSP_BRGInit: SSP clock = HCLK / 2^n
#define SSP_HCLKdiv1 0u
// This divider comes ahead of the SSP's own prescaler and rate divider, so all three set the bit
// rate.
#define SSP_HCLKdiv2 1u
#define SSP_HCLKdiv4 2u
#define SSP_HCLKdiv8 3u
#define SSP_HCLKdiv16 4u
#define SSP_HCLKdiv32 5u
#define SSP_HCLKdiv64 6u
#define SSP_HCLKdiv128 7u

// CR0 codes
#define SSP_WordLength4b 0x0003u
// The code is the word length less one, so 12 bits is 0x000B.
#define SSP_WordLength5b 0x0004u
#define SSP_WordLength6b 0x0005u
#define SSP_WordLength7b 0x0006u
#define SSP_WordLength8b 0x0007u
#define SSP_WordLength9b 0x0008u
#define SSP_WordLength10b 0x0009u
#define SSP_WordLength11b 0x000Au
#define SSP_WordLength12b 0x000Bu
#define SSP_WordLength13b 0x000Cu
#define SSP_WordLength14b 0x000Du
#define SSP_WordLength15b 0x000Eu
#define SSP_WordLength16b 0x000Fu
#define SSP_FRF_SPI_Motorola 0x0000u
// The format sits above the four length bits, so CR0 codes combine with OR: 8 bits with the TI
// format is 0x0017.
#define SSP_FRF_SSI_TI 0x0010u
#define SSP_FRF_Microwire 0x0020u
#define SSP_SPO_Low 0x0000u
#define SSP_SPO_High SSP_CR0_SPO
#define SSP_SPH_1Edge 0x0000u
#define SSP_SPH_2Edge SSP_CR0_SPH
// CR1 codes
#define SSP_ModeMaster 0x0000u
#define SSP_ModeSlave SSP_CR1_MS
#define SSP_HardwareFlowControl_None 0x0000u
// Despite the field's name these are CR1 control bits: loop-back, port enable and slave output
// disable.
#define SSP_HardwareFlowControl_LBM SSP_CR1_LBM
#define SSP_HardwareFlowControl_SSE SSP_CR1_SSE
#define SSP_HardwareFlowControl_SOD SSP_CR1_SOD

// SSP_DMACmd requests
#define SSP_DMA_RXE SSP_DMACR_RXDMAE
#define SSP_DMA_TXE SSP_DMACR_TXDMAE
// Interrupt sources
#define SSP_IT_ROR SSP_IT_ROR_Msk
#define SSP_IT_RT SSP_IT_RT_Msk
#define SSP_IT_RX SSP_IT_RX_Msk
#define SSP_IT_TX SSP_IT_TX_Msk
// Flags (SR bits)
#define SSP_FLAG_TFE SSP_SR_TFE
#define SSP_FLAG_TNF SSP_SR_TNF
#define SSP_FLAG_RNE SSP_SR_RNE
#define SSP_FLAG_RFF SSP_SR_RFF
// BSY stays set until the last word has been shifted out, while TFE is set as soon as the FIFO is
// empty. Wait for BSY to clear before releasing a slave select.
#define SSP_FLAG_BSY SSP_SR_BSY

typedef struct {
  // The bit rate is the SSP clock / (SSP_CPSDVSR * (1 + SSP_SCR)): 96 MHz with a prescaler of 2
  // and a rate of 5 gives 96 / 12 = 8 MHz.
  uint16_t SSP_SCR;       // serial clock rate, 0..255
  uint16_t SSP_CPSDVSR;   // prescaler, even, 2..254
  uint16_t SSP_Mode;
  uint16_t SSP_WordLength;
  uint16_t SSP_SPH;
  uint16_t SSP_SPO;
  uint16_t SSP_FRF;
  uint16_t SSP_HardwareFlowControl;
} SSP_InitTypeDef;

void SSP_DeInit(MDR_SSP_TypeDef* ssp);
void SSP_Init(MDR_SSP_TypeDef* ssp, const SSP_InitTypeDef* init);
void SSP_StructInit(SSP_InitTypeDef* init);
void SSP_BRGInit(MDR_SSP_TypeDef* ssp, uint32_t brg);
void SSP_Cmd(MDR_SSP_TypeDef* ssp, FunctionalState state);
void SSP_DMACmd(MDR_SSP_TypeDef* ssp, uint32_t requests, FunctionalState state);
void SSP_ITConfig(MDR_SSP_TypeDef* ssp, uint32_t it, FunctionalState state);
ITStatus SSP_GetITStatus(MDR_SSP_TypeDef* ssp, uint32_t it);
// Only ROR and RT are cleared this way; RX and TX follow the FIFO levels and go away when the FIFO
// is read or filled.
void SSP_ClearITPendingBit(MDR_SSP_TypeDef* ssp, uint32_t it);
FlagStatus SSP_GetFlagStatus(MDR_SSP_TypeDef* ssp, uint32_t flag);
// Nothing reports a full FIFO here, so check SSP_FLAG_TNF first or the word may be lost.
void SSP_SendData(MDR_SSP_TypeDef* ssp, uint16_t data);
uint16_t SSP_ReceiveData(MDR_SSP_TypeDef* ssp);
