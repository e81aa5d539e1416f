// SSP operations: clock divider, frame set-up, enables, DMA requests, data.
#include "lib_ssp.h"

namespace {
// SCR is left out because SSP_Init places it separately; the mask stops the option words from
// spilling into it.
constexpr uint32_t kCr0Bits = SSP_CR0_DSS_Msk | SSP_CR0_FRF_Msk | SSP_CR0_SPO | SSP_CR0_SPH;
constexpr uint32_t kCr1Bits = SSP_CR1_LBM | SSP_CR1_SSE | SSP_CR1_MS | SSP_CR1_SOD;
constexpr uint32_t kItBits = SSP_IT_ROR_Msk | SSP_IT_RT_Msk | SSP_IT_RX_Msk | SSP_IT_TX_Msk;
}  // namespace

// CR1 is cleared first to switch the port off before its format and clock change. ICR then drops
// the two interrupts that software can clear.
void SSP_DeInit(MDR_SSP_TypeDef* ssp) {
  ssp->CR1 = 0;
  ssp->CR0 = 0;
  ssp->CPSR = 0;
  ssp->IMSC = 0;
  ssp->ICR = SSP_IT_ROR_Msk | SSP_IT_RT_Msk;
  ssp->DMACR = 0;
}

void SSP_Init(MDR_SSP_TypeDef* ssp, const SSP_InitTypeDef* init) {
  // The frame format may only change while the port is off; CR1 then
  // switches it on again if the caller asks for SSE.
  ssp->CR1 = ssp->CR1 & ~SSP_CR1_SSE;
  // The bit clock is the SSP clock divided by CPSDVSR * (SCR + 1): with CPSDVSR 2 and SCR 4 it is
  // a tenth. CPSDVSR must be even and at least 2.
  ssp->CR0 = ((uint32_t)(init->SSP_SCR & 0xFFu) << SSP_CR0_SCR_Pos) |
             ((init->SSP_WordLength | init->SSP_FRF | init->SSP_SPO | init->SSP_SPH) & kCr0Bits);
  ssp->CPSR = init->SSP_CPSDVSR & SSP_CPSR_CPSDVSR_Msk;
  ssp->CR1 = (init->SSP_Mode | init->SSP_HardwareFlowControl) & kCr1Bits;
}

// The defaults describe an 8-bit SPI master at half the SSP clock, the fastest setting. SSE is not
// chosen by name here, so follow SSP_Init with SSP_Cmd.
void SSP_StructInit(SSP_InitTypeDef* init) {
  init->SSP_SCR = 0;
  init->SSP_CPSDVSR = 2;
  init->SSP_Mode = SSP_ModeMaster;
  init->SSP_WordLength = SSP_WordLength8b;
  init->SSP_SPH = SSP_SPH_1Edge;
  init->SSP_SPO = SSP_SPO_Low;
  init->SSP_FRF = SSP_FRF_SPI_Motorola;
  init->SSP_HardwareFlowControl = SSP_HardwareFlowControl_None;
}

// Any pointer other than MDR_SSP2 is taken as SSP1. The divider and clock enable go in with one
// write, and the other port's fields are kept.
void SSP_BRGInit(MDR_SSP_TypeDef* ssp, uint32_t brg) {
  brg &= 0xFFu;
  uint32_t pos = RST_CLK_SSP_CLOCK_SSP1_BRG_Pos;
  uint32_t en = RST_CLK_SSP_CLOCK_SSP1_CLK_EN;
  if (ssp == MDR_SSP2) {
    pos = RST_CLK_SSP_CLOCK_SSP2_BRG_Pos;
    en = RST_CLK_SSP_CLOCK_SSP2_CLK_EN;
  }
  MDR_RST_CLK->SSP_CLOCK = (MDR_RST_CLK->SSP_CLOCK & ~(0xFFu << pos)) | (brg << pos) | en;
}

void SSP_Cmd(MDR_SSP_TypeDef* ssp, FunctionalState state) {
  if (state != DISABLE)
    ssp->CR1 |= SSP_CR1_SSE;
  else
    ssp->CR1 &= ~SSP_CR1_SSE;
}

void SSP_DMACmd(MDR_SSP_TypeDef* ssp, uint32_t requests, FunctionalState state) {
  // Limits the change to the two request enables, so stray bits in the argument never reach DMACR.
  requests &= SSP_DMACR_RXDMAE | SSP_DMACR_TXDMAE;
  if (state != DISABLE)
    ssp->DMACR |= requests;
  else
    ssp->DMACR &= ~requests;
}

void SSP_ITConfig(MDR_SSP_TypeDef* ssp, uint32_t it, FunctionalState state) {
  it &= kItBits;
  if (state != DISABLE)
    ssp->IMSC |= it;
  else
    ssp->IMSC &= ~it;
}

// MIS shows only interrupts enabled through SSP_ITConfig; poll SSP_GetFlagStatus for the state of
// the port itself.
ITStatus SSP_GetITStatus(MDR_SSP_TypeDef* ssp, uint32_t it) { return (ssp->MIS & it) ? SET : RESET; }
// Only the overrun and receive time-out interrupts are cleared by software.
void SSP_ClearITPendingBit(MDR_SSP_TypeDef* ssp, uint32_t it) { ssp->ICR = it & (SSP_IT_ROR_Msk | SSP_IT_RT_Msk); }
FlagStatus SSP_GetFlagStatus(MDR_SSP_TypeDef* ssp, uint32_t flag) { return (ssp->SR & flag) ? SET : RESET; }
void SSP_SendData(MDR_SSP_TypeDef* ssp, uint16_t data) { ssp->DR = data; }
// Each read takes a word from the receive FIFO, so read once per word and check first that one is
// waiting.
uint16_t SSP_ReceiveData(MDR_SSP_TypeDef* ssp) { return (uint16_t)(ssp->DR & 0xFFFFu); }
