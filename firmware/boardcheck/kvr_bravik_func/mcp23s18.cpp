/*
 * Drives the expander in three-byte SPI transactions: control byte, register address, data. Each
 * selects decoder output 12 first and raises the decoder enable at the end. Port-wide calls split
 * a 16-bit word into two register accesses, while the partial updates read both ports, change some
 * bits and write back, so nothing else may change the pins in between.
 */
#include "mcp23s18.h"

#include "multiplexer.h"
#include "spi.h"

void mcp23s18_WriteWord(unsigned char addr, unsigned char data) {
  EXPANDER_CS;
  SendAndRcvByte(MCP23S18WRADDR);
  SendAndRcvByte(addr);
  SendAndRcvByte(data);
  MULTI_CS_HIGH;
}

unsigned char ReadAddress(unsigned char addr) {
  EXPANDER_CS;
  SendAndRcvByte(MCP23S18RDADDR);
  SendAndRcvByte(addr);
  const unsigned char v = SendAndRcvByte(0x00);
  MULTI_CS_HIGH;
  return v;
}

unsigned char mcp23s18_PORTS_Init(void) {
  // Order matters: the port latches get 0xFF before IODIRA and IODIRB turn pins into outputs, so
  // the outputs start high. The 0x80 in IODIRB keeps B7 an input for the switch.
  static const struct {
    unsigned char addr, value;
  } kSetup[] = {
      {IOCONA_BANK0, 0x08},   {IOCONB_BANK0, 0x08},   {GPPUA_BANK0, 0xFF},    {GPPUB_BANK0, 0xFF},
      {GPIOA_BANK0, 0xFF},    {GPIOB_BANK0, 0xFF},    {IODIRA_BANK0, 0x00},   {IODIRB_BANK0, 0x80},
      {INTCONA_BANK0, 0x00},  {INTCONB_BANK0, 0x00},  {DEFVALA_BANK0, 0x00},  {DEFVALB_BANK0, 0x00},
      {GPINTENA_BANK0, 0x00}, {GPINTENB_BANK0, 0x00},
  };
  for (const auto& s : kSetup) mcp23s18_WriteWord(s.addr, s.value);
  return 0;
}

void mcp23s18_Init(void) {
  mcp23s18_PORTS_Init();
  mcp23s18_WritePORTS(0xFFFF);
}

void mcp23s18_WritePORTS(unsigned short port_state) {
  mcp23s18_WriteWord(GPIOA_BANK0, static_cast<unsigned char>(port_state));
  mcp23s18_WriteWord(GPIOB_BANK0, static_cast<unsigned char>(port_state >> 8));
}

unsigned short mcp23s18_ReadGPIO(void) {
  const unsigned short b = ReadAddress(GPIOB_BANK0);
  return static_cast<unsigned short>(b << 8 | ReadAddress(GPIOA_BANK0));
}

unsigned char mcp23s18_ReadSW3(void) { return (ReadAddress(GPIOB_BANK0) >> 7) & 1; }

void mcp23s18_WriteAllGPIO(unsigned char gpio_state) {
  unsigned short word = mcp23s18_ReadGPIO();
  // 0xF807 keeps bits 15..11 and 2..0, and the eight new bits land in 10..3, that is A3..A7 and
  // B0..B2. A gpio_state of 0x81 sets bits 3 and 10.
  word = static_cast<unsigned short>((word & 0xF807) | (gpio_state << 3));
  mcp23s18_WritePORTS(word);
}

void mcp23s18_WriteBit(unsigned char gpio_pin, unsigned char gpio_state) {
  unsigned short word = mcp23s18_ReadGPIO();
  if (gpio_state)
    word = static_cast<unsigned short>(word | (1u << gpio_pin));
  else
    word = static_cast<unsigned short>(word & ~(1u << gpio_pin));
  if (gpio_pin < 8)
    mcp23s18_WriteWord(GPIOA_BANK0, static_cast<unsigned char>(word));
  else
    mcp23s18_WriteWord(GPIOB_BANK0, static_cast<unsigned char>(word >> 8));
}
