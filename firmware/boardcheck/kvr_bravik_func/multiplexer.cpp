// The decoder enable goes low before the address lines change; every
// transaction ends with MULTI_CS_HIGH.
#include "multiplexer.h"

#include "chip_lib.h"

static PORT_InitTypeDef MultiPortInit;

void multiplexer_Init(void) {
  // The port needs its clock before PORT_Init can write its registers.
  RST_CLK_PCLKcmd(RST_CLK_PCLK_PORTE, ENABLE);
  MultiPortInit.PORT_Pin = PORT_Pin_11 | PORT_Pin_12 | PORT_Pin_13 | PORT_Pin_14 | PORT_Pin_15;
  MultiPortInit.PORT_OE = PORT_OE_OUT;
  MultiPortInit.PORT_FUNC = PORT_FUNC_PORT;
  MultiPortInit.PORT_MODE = PORT_MODE_DIGITAL;
  MultiPortInit.PORT_SPEED = PORT_SPEED_MAXFAST;
  PORT_Init(MDR_PORTE, &MultiPortInit);
}

// Zero enables the decoder; any other value deselects all its outputs and leaves the address lines
// as they were.
void multi_CS(unsigned char state) { PORT_WriteBit(MDR_PORTE, PORT_Pin_15, state ? Bit_SET : Bit_RESET); }

// The arguments are the output number in binary, highest bit first: (1, 0, 0, 1) drives PE14 and
// PE11 high and selects output 9.
void multi_Write(unsigned char A3, unsigned char A2, unsigned char A1, unsigned char A0) {
  multi_CS(0);
  PORT_WriteBit(MDR_PORTE, PORT_Pin_11, A0 ? Bit_SET : Bit_RESET);
  PORT_WriteBit(MDR_PORTE, PORT_Pin_12, A1 ? Bit_SET : Bit_RESET);
  PORT_WriteBit(MDR_PORTE, PORT_Pin_13, A2 ? Bit_SET : Bit_RESET);
  PORT_WriteBit(MDR_PORTE, PORT_Pin_14, A3 ? Bit_SET : Bit_RESET);
}
