// CAN line test on port C, no protocol: the transmit line is toggled as a
// plain pin. The timer starts at 0, so the first toggle comes once the tick
// count has passed 5000.
#include "can.h"

#include "chip_lib.h"
#include "itmr.h"

#define CAN_TX PORT_Pin_12
#define CAN_RX PORT_Pin_11
#define TEST_PERIOD 5000

// Level written at the next toggle (0 at reset): the line starts low, the
// first toggle writes 0 again, then 1, 0, ... Tx shows this flag.
static char flag;
static uint32_t TestTimer;
static PORT_InitTypeDef PortInit;

void can_Init(void) {
  RST_CLK_PCLKcmd(RST_CLK_PCLK_PORTC, ENABLE);
  PortInit.PORT_Pin = CAN_TX;
  PortInit.PORT_OE = PORT_OE_OUT;
  PortInit.PORT_FUNC = PORT_FUNC_PORT;
  PortInit.PORT_SPEED = PORT_SPEED_MAXFAST;
  PortInit.PORT_MODE = PORT_MODE_DIGITAL;
  PORT_Init(MDR_PORTC, &PortInit);
  PortInit.PORT_Pin = CAN_RX;
  PortInit.PORT_OE = PORT_OE_IN;
  PORT_Init(MDR_PORTC, &PortInit);
}

void can_TestWork(char* write_res, char* read_res) {
  if (itmr_IsTime(TestTimer, TEST_PERIOD)) {
    if (flag) {
      PORT_WriteBit(MDR_PORTC, CAN_TX, Bit_SET);
      flag = 0;
    } else {
      PORT_WriteBit(MDR_PORTC, CAN_TX, Bit_RESET);
      flag = 1;
    }
    TestTimer = itmr_GetTick();
  }
  *write_res = flag;
  *read_res = (char)PORT_ReadInputDataBit(MDR_PORTC, CAN_RX);
}
