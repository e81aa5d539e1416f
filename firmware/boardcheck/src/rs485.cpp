// RS485 line test on port C, no protocol: the transmitter stays enabled and
// the data line is toggled as a plain pin.
#include "rs485.h"

#include "chip_lib.h"
#include "itmr.h"

#define RS485_TX_EN PORT_Pin_10
#define RS485_TX PORT_Pin_13
#define RS485_RX PORT_Pin_14
#define TEST_PERIOD 5000

// Level written at the next toggle (0 at reset): the line starts low, the
// first toggle writes 0 again, then 1, 0, ... Tx shows this flag.
static char flag;
static uint32_t TestTimer;
static PORT_InitTypeDef PortInit;

void rs485_Init(void) {
  RST_CLK_PCLKcmd(RST_CLK_PCLK_PORTC, ENABLE);
  PortInit.PORT_Pin = RS485_TX_EN | RS485_TX;
  PortInit.PORT_OE = PORT_OE_OUT;
  PortInit.PORT_FUNC = PORT_FUNC_PORT;
  PortInit.PORT_SPEED = PORT_SPEED_MAXFAST;
  PortInit.PORT_MODE = PORT_MODE_DIGITAL;
  PORT_Init(MDR_PORTC, &PortInit);
  rs485_TransmitterCtrl(1);
  PortInit.PORT_Pin = RS485_RX;
  PortInit.PORT_OE = PORT_OE_IN;
  PORT_Init(MDR_PORTC, &PortInit);
  TestTimer = itmr_GetTick();
}

void rs485_TransmitterCtrl(unsigned char ctrl) { PORT_WriteBit(MDR_PORTC, RS485_TX_EN, ctrl ? Bit_SET : Bit_RESET); }

void rs485_TestWork(char* write_res, char* read_res) {
  if (itmr_IsTime(TestTimer, TEST_PERIOD)) {
    if (flag) {
      PORT_WriteBit(MDR_PORTC, RS485_TX, Bit_SET);
      flag = 0;
    } else {
      PORT_WriteBit(MDR_PORTC, RS485_TX, Bit_RESET);
      flag = 1;
    }
    TestTimer = itmr_GetTick();
  }
  *write_res = flag;
  *read_res = (char)PORT_ReadInputDataBit(MDR_PORTC, RS485_RX);
}
