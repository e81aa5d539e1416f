// arincloop: starts ARINC 429 transmit channels 3 and 4 and receive channels
// 3 and 4 at 100 kHz, sends one word on each, then echoes forever: a word
// received on a channel goes out again on the transmit channel of the same
// number. The LED on PC9 is lit from the start of an echo cycle until both
// channels have been served. Words are neither checked nor reported.
#include "chip_lib.h"

#define LED_PIN PORT_Pin_9  // port C
#define FIRST_WORD 0x000000F0u

unsigned int Error;  // 1: external oscillator not ready, 2: PLL not ready

static ARINC429T_InitChannelTypeDef ARINC429T_InitChanelStruct;
static ARINC429R_InitChannelTypeDef ARINC429R_InitChanelStruct;
static PORT_InitTypeDef PortInit;

static void error_SetError(unsigned int bits) { Error |= bits; }

// A busy loop of n iterations; each costs a NOP so the compiler keeps it.
static void Delay(unsigned int n) {
  for (unsigned int i = 0; i < n; i++) __NOP();
}

static void ARINC429T_CONTROL4(unsigned int value) { MDR_ARINC429T->CONTROL4 = value; }
static void ARINC429R_CONTROL9(unsigned int value) { MDR_ARINC429R->CONTROL9 = value; }

static void ClockConfigure(void) {
  RST_CLK_HSEconfig(RST_CLK_HSE_ON);
  if (RST_CLK_HSEstatus() != SUCCESS) error_SetError(1);
  RST_CLK_CPU_PLLconfig(RST_CLK_CPU_PLLsrcHSEdiv1, RST_CLK_CPU_PLLmul6);
  RST_CLK_CPU_PLLcmd(ENABLE);
  if (RST_CLK_CPU_PLLstatus() != SUCCESS) error_SetError(2);
  RST_CLK_PCLKcmd(RST_CLK_PCLK_EEPROM, ENABLE);
  EEPROM_SetLatency(EEPROM_Latency_4);
  RST_CLK_CPU_PLLuse(ENABLE);
  RST_CLK_CPUclkPrescaler(RST_CLK_CPUclkDIV1);
  RST_CLK_CPUclkSelection(RST_CLK_CPUclkCPU_C3);
  MDR_RST_CLK->PER_CLOCK = 0xFFFFFFFF;
}

// Waits, without limit, for a word on receive channel rx and sends it on transmit channel tx.
static void Echo(uint32_t rx, uint32_t tx) {
  while (ARINC429R_GetFlagStatus(rx, ARINC429R_FLAG_DR) != SET) {
  }
  const uint32_t word = ARINC429R_ReceiveDataDirect(rx);
  ARINC429T_SendData(tx, word);
  Delay(100);
}

int main() {
  ClockConfigure();
  RST_CLK_PCLKcmd(RST_CLK_PCLK_PORTC | RST_CLK_PCLK_PORTF | RST_CLK_PCLK_ARINC429T, ENABLE);

  // The cycle LED.
  PORT_StructInit(&PortInit);
  PortInit.PORT_Pin = LED_PIN;
  PortInit.PORT_OE = PORT_OE_OUT;
  PortInit.PORT_MODE = PORT_MODE_DIGITAL;
  PortInit.PORT_SPEED = PORT_SPEED_SLOW;
  PortInit.PORT_FUNC = PORT_FUNC_PORT;
  PORT_Init(MDR_PORTC, &PortInit);

  // The transmitter's line outputs PF7-PF10.
  PORT_DeInit(MDR_PORTF);
  PortInit.PORT_Pin = PORT_Pin_7 | PORT_Pin_8 | PORT_Pin_9 | PORT_Pin_10;
  PortInit.PORT_OE = PORT_OE_OUT;
  PortInit.PORT_FUNC = PORT_FUNC_OVERRID;
  PortInit.PORT_MODE = PORT_MODE_DIGITAL;
  PortInit.PORT_SPEED = PORT_SPEED_MAXFAST;
  PortInit.PORT_PULL_UP = PORT_PULL_UP_OFF;
  PortInit.PORT_PULL_DOWN = PORT_PULL_DOWN_OFF;
  PortInit.PORT_PD = PORT_PD_DRIVER;
  PortInit.PORT_GFEN = PORT_GFEN_OFF;
  PORT_Init(MDR_PORTF, &PortInit);

  ARINC429T_DeInit();
  ARINC429T_BRG_Init(80);
  ARINC429T_InitChanelStruct.ARINC429T_ODD = ARINC429T_ODD_ADD_TO_ODD;
  ARINC429T_InitChanelStruct.ARINC429T_EN_PAR = ENABLE;
  ARINC429T_InitChanelStruct.ARINC429T_CLK = ARINC429T_CLK_100_KHz;
  ARINC429T_InitChanelStruct.ARINC429T_DIV = 0;
  ARINC429T_ChannelInit(ARINC429T_CHANNEL3, &ARINC429T_InitChanelStruct);
  ARINC429T_ChannelInit(ARINC429T_CHANNEL4, &ARINC429T_InitChanelStruct);
  ARINC429T_ChannelCmd(ARINC429T_CHANNEL3, ENABLE);
  ARINC429T_ChannelCmd(ARINC429T_CHANNEL4, ENABLE);
  ARINC429T_CONTROL4(12);  // line drivers of channels 3 and 4

  // The receiver's line inputs PB4-PB7.
  PortInit.PORT_Pin = PORT_Pin_4 | PORT_Pin_5 | PORT_Pin_6 | PORT_Pin_7;
  PortInit.PORT_OE = PORT_OE_IN;
  PortInit.PORT_FUNC = PORT_FUNC_ALTER;
  PortInit.PORT_MODE = PORT_MODE_DIGITAL;
  PortInit.PORT_SPEED = PORT_SPEED_MAXFAST;
  PortInit.PORT_PULL_UP = PORT_PULL_UP_OFF;
  PortInit.PORT_PULL_DOWN = PORT_PULL_DOWN_OFF;
  PortInit.PORT_PD = PORT_PD_DRIVER;
  PortInit.PORT_GFEN = PORT_GFEN_OFF;
  PORT_Init(MDR_PORTB, &PortInit);

  ARINC429R_DeInit();
  ARINC429R_BRG_Init(80);
  ARINC429R_InitChanelStruct.ARINC429R_CLK = ARINC429R_CLK_100_KHz;
  ARINC429R_InitChanelStruct.ARINC429R_DIV = 0;
  ARINC429R_ChannelInit(ARINC429R_CHANNEL3, &ARINC429R_InitChanelStruct);
  ARINC429R_ChannelInit(ARINC429R_CHANNEL4, &ARINC429R_InitChanelStruct);
  ARINC429R_ChannelCmd(ARINC429R_CHANNEL3, ENABLE);
  ARINC429R_ChannelCmd(ARINC429R_CHANNEL4, ENABLE);
  ARINC429R_CONTROL9(12);  // line receivers of channels 3 and 4

  ARINC429T_SendData(ARINC429T_CHANNEL3, FIRST_WORD);
  Delay(100);
  ARINC429T_SendData(ARINC429T_CHANNEL4, FIRST_WORD);
  Delay(100);

  // One echo cycle a pass; channel 3 is always served before channel 4.
  for (;;) {
    if (PORT_ReadInputDataBit(MDR_PORTC, LED_PIN) == 0) PORT_SetBits(MDR_PORTC, LED_PIN);
    Echo(ARINC429R_CHANNEL3, ARINC429T_CHANNEL3);
    Echo(ARINC429R_CHANNEL4, ARINC429T_CHANNEL4);
    if (PORT_ReadInputDataBit(MDR_PORTC, LED_PIN) == 1) PORT_ResetBits(MDR_PORTC, LED_PIN);
    Delay(10000);
  }
}
