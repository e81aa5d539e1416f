// UART1 driver. The interrupt is the only producer of the receive buffer and
// the only consumer of the transmit buffer; the main loop masks UART1_IRQn
// around its side of each. fDirectOut is true while the transmitter is
// idle: the next byte goes straight to the data register, and every
// transmit-empty interrupt feeds the next queued byte until none is left.
#include "uart.h"

#include "cb.h"
#include "chip_lib.h"

static TUARTSettings UARTSettings;
static char InBuf[BUF_SIZE];
static char OutBuf[BUF_SIZE];
static TCB UartCBIn;
static TCB UartCBOut;
static volatile bool fDirectOut;
static PORT_InitTypeDef PortInit;
static UART_InitTypeDef UART_InitStructure;

void uart_Init(unsigned int speed, unsigned short bit_cnt, unsigned short stop_bits, unsigned short parity) {
  // No interrupt while the UART and the buffers are set up anew.
  NVIC_DisableIRQ(UART1_IRQn);
  RST_CLK_PCLKcmd(RST_CLK_PCLK_UART1 | RST_CLK_PCLK_PORTC, ENABLE);

  PortInit.PORT_Pin = PORT_Pin_3;
  PortInit.PORT_OE = PORT_OE_OUT;
  PortInit.PORT_FUNC = PORT_FUNC_MAIN;
  PortInit.PORT_SPEED = PORT_SPEED_MAXFAST;
  PortInit.PORT_MODE = PORT_MODE_DIGITAL;
  PortInit.PORT_PULL_UP = PORT_PULL_UP_OFF;
  PortInit.PORT_PULL_DOWN = PORT_PULL_DOWN_OFF;
  PortInit.PORT_PD_SHM = PORT_PD_SHM_OFF;
  PortInit.PORT_PD = PORT_PD_DRIVER;
  PortInit.PORT_GFEN = PORT_GFEN_OFF;
  PORT_Init(MDR_PORTC, &PortInit);
  PortInit.PORT_Pin = PORT_Pin_4;
  PortInit.PORT_OE = PORT_OE_IN;
  PORT_Init(MDR_PORTC, &PortInit);

  UART_BRGInit(MDR_UART1, UART_HCLKdiv1);
  NVIC_SetPriority(UART1_IRQn, 3);

  UARTSettings.speed = speed;
  UARTSettings.bit_cnt = bit_cnt;
  UARTSettings.stop_bits = stop_bits;
  UARTSettings.parity = parity;
  UART_InitStructure.UART_BaudRate = speed;
  UART_InitStructure.UART_WordLength = bit_cnt;
  UART_InitStructure.UART_StopBits = stop_bits;
  UART_InitStructure.UART_Parity = parity;
  UART_InitStructure.UART_FIFOMode = UART_FIFO_OFF;
  UART_InitStructure.UART_HardwareFlowControl = UART_HardwareFlowControl_RXE | UART_HardwareFlowControl_TXE;
  UART_Init(MDR_UART1, &UART_InitStructure);
  UART_ITConfig(MDR_UART1, UART_IT_RX | UART_IT_TX, ENABLE);
  UART_Cmd(MDR_UART1, ENABLE);

  cb_Init(&UartCBIn, InBuf, BUF_SIZE);
  cb_Init(&UartCBOut, OutBuf, BUF_SIZE);
  // A byte still in the holding register from before raises the transmit
  // interrupt when it moves on; until then the next byte must be queued.
  fDirectOut = UART_GetFlagStatus(MDR_UART1, UART_FLAG_TXFE) == SET;
  NVIC_EnableIRQ(UART1_IRQn);
}

bool uart_SendByte(char byte) {
  bool res;
  NVIC_DisableIRQ(UART1_IRQn);
  if (fDirectOut) {
    fDirectOut = false;
    UART_SendData(MDR_UART1, (uint8_t)byte);
    res = true;
  } else {
    res = cb_AddByte(&UartCBOut, byte);
  }
  NVIC_EnableIRQ(UART1_IRQn);
  return res;
}

bool uart_SendStr(const char* str) {
  bool res = false;
  if (!str) return false;
  while (*str) {
    res = uart_SendByte(*str++);
    if (!res) break;
  }
  return res;
}

bool uart_SendBuf(const char* buf, unsigned int size) {
  bool all = true;
  for (unsigned int i = 0; i < size; i++)
    if (!uart_SendByte(buf[i])) all = false;
  return all;
}

bool uart_GetByte(char* pb) {
  // Only the interrupt adds bytes, so an empty buffer can be seen without
  // masking it; the word is read once, as the interrupt may change it.
  if (*(volatile unsigned int*)&UartCBIn.cnt == 0) return false;
  NVIC_DisableIRQ(UART1_IRQn);
  const bool res = cb_GetByte(&UartCBIn, pb);
  NVIC_EnableIRQ(UART1_IRQn);
  return res;
}

void uart_IRQ(void) {
  if (UART_GetITStatus(MDR_UART1, UART_IT_RX) == SET) {
    UART_ClearITPendingBit(MDR_UART1, UART_IT_RX);
    // Error bits above the character are not kept; a full buffer drops it.
    cb_AddByte(&UartCBIn, (char)(UART_ReceiveData(MDR_UART1) & 0xFFu));
  }
  if (UART_GetITStatus(MDR_UART1, UART_IT_TX) == SET) {
    UART_ClearITPendingBit(MDR_UART1, UART_IT_TX);
    char b;
    if (cb_GetByte(&UartCBOut, &b))
      UART_SendData(MDR_UART1, (uint8_t)b);
    else
      fDirectOut = true;
  }
}

void uart_GetSettings(TUARTSettings* settings) { *settings = UARTSettings; }

void uart_SetSettings(const TUARTSettings* settings) { UARTSettings = *settings; }
