// SSP1 in master mode, 8-bit Motorola frames. Normal set-up: HCLK/1,
// CPSDVSR 2, SCR 32 -> 96 MHz / 66 = 1.45 MHz; slow: HCLK/128 -> 11.4 kHz.
#include "spi.h"

#include "chip_lib.h"

static PORT_InitTypeDef SpiPortInit;
static SSP_InitTypeDef SpiInit;

// PC5 and PC7 are set up as outputs first. The second PORT_Init reuses the same structure, so PC6
// differs in direction only and keeps the alternate function, digital mode and pulls switched off.
void spi_Ports_Init(void) {
  RST_CLK_PCLKcmd(RST_CLK_PCLK_PORTC, ENABLE);
  SpiPortInit.PORT_Pin = PORT_Pin_5 | PORT_Pin_7;
  SpiPortInit.PORT_OE = PORT_OE_OUT;
  SpiPortInit.PORT_FUNC = PORT_FUNC_ALTER;
  SpiPortInit.PORT_MODE = PORT_MODE_DIGITAL;
  SpiPortInit.PORT_SPEED = PORT_SPEED_MAXFAST;
  SpiPortInit.PORT_PULL_UP = PORT_PULL_UP_OFF;
  SpiPortInit.PORT_PULL_DOWN = PORT_PULL_DOWN_OFF;
  PORT_Init(MDR_PORTC, &SpiPortInit);
  SpiPortInit.PORT_Pin = PORT_Pin_6;
  SpiPortInit.PORT_OE = PORT_OE_IN;
  PORT_Init(MDR_PORTC, &SpiPortInit);
}

// One SSP set-up: the normal one (mode 0, SCR 32, DMA requests off) or
// spi_DeInit's (mode 3, SCR 0, DMA requests left as they are).
static void Configure(uint32_t brg, bool normal) {
  // The block is reset and the structure refilled with defaults before the fields are set, so
  // nothing from the previous speed or mode carries over.
  SSP_DeInit(MDR_SSP1);
  SSP_BRGInit(MDR_SSP1, brg);
  SSP_StructInit(&SpiInit);
  // The bit rate is the SSP clock / (CPSDVSR x (SCR + 1)). SCR 32 divides by 2 x 33 = 66, SCR 0 by
  // 2.
  SpiInit.SSP_SCR = normal ? 32 : 0;
  SpiInit.SSP_CPSDVSR = 2;
  SpiInit.SSP_Mode = SSP_ModeMaster;
  SpiInit.SSP_WordLength = SSP_WordLength8b;
  SpiInit.SSP_SPH = normal ? SSP_SPH_1Edge : SSP_SPH_2Edge;
  SpiInit.SSP_SPO = normal ? SSP_SPO_Low : SSP_SPO_High;
  SpiInit.SSP_FRF = SSP_FRF_SPI_Motorola;
  SpiInit.SSP_HardwareFlowControl = SSP_HardwareFlowControl_SSE;
  SSP_Init(MDR_SSP1, &SpiInit);
  if (normal) SSP_DMACmd(MDR_SSP1, SSP_DMA_TXE | SSP_DMA_RXE, DISABLE);
  SSP_Cmd(MDR_SSP1, ENABLE);
}

static void Setup(uint32_t brg) { Configure(brg, true); }

void spi_Interface_Init(void) { Setup(SSP_HCLKdiv1); }

void spi_Init(void) {
  spi_Ports_Init();
  spi_Interface_Init();
}

// Repeats the whole SSP set-up but leaves the pins alone, so call it between frames, not inside
// one.
void SPIx_SetSpeed(unsigned char divider) { Setup(divider == 0 ? SSP_HCLKdiv128 : SSP_HCLKdiv1); }

// Full-duplex exchange: sending a byte is what clocks one in. It returns the oldest byte in the
// receive queue, so that queue must be empty on entry; a byte left there by SSP_SendByte would
// come back in place of the answer. Both waits are unbounded, so the SSP must be enabled first.
unsigned char SendAndRcvByte(unsigned char byte) {
  while (SSP_GetFlagStatus(MDR_SSP1, SSP_FLAG_TFE) == RESET) {
  }
  SSP_SendData(MDR_SSP1, byte);
  while (SSP_GetFlagStatus(MDR_SSP1, SSP_FLAG_RNE) == RESET) {
  }
  return (unsigned char)(SSP_ReceiveData(MDR_SSP1) & 0xFF);
}

unsigned char sFLASH_SendByte(unsigned char byte) { return SendAndRcvByte(byte); }

unsigned char SSP_SendByte(unsigned char byte) {
  while (SSP_GetFlagStatus(MDR_SSP1, SSP_FLAG_TFE) == RESET) {
  }
  SSP_SendData(MDR_SSP1, byte);
  return 0;
}

// Starts no clock itself: it waits for a byte that an earlier SSP_SendByte brings in.
unsigned char SSP_ReceiveByte(unsigned char byte) {
  while (SSP_GetFlagStatus(MDR_SSP1, SSP_FLAG_RNE) == RESET) {
  }
  return (unsigned char)(SSP_ReceiveData(MDR_SSP1) & 0xFF);
}

void spi_SendBuffer(const unsigned char* buf, unsigned int len) {
  for (unsigned int i = 0; i < len; i++) SSP_SendByte(buf[i]);
}

void spi_ReadBuffer(unsigned char* buf, unsigned int len) {
  // Sending 0xFF keeps the data line high while the other side's bytes are clocked in.
  for (unsigned int i = 0; i < len; i++) buf[i] = SendAndRcvByte(0xFF);
}

void spi_DeInit(void) {
  RST_CLK_PCLKcmd(RST_CLK_PCLK_SSP1, ENABLE);
  // With HCLK at 96 MHz this gives 96 / 2 / 2 = 24 MHz.
  Configure(SSP_HCLKdiv2, false);
}
