// MCP23S18 16-bit port expander on decoder output 12 (IOCON.BANK = 0). A
// port word carries port A in bits 7..0 and port B in bits 15..8; B7 is an
// input (switch SW3), the other pins outputs.
#pragma once
#include <stdint.h>

// The two control bytes differ only in bit 0, the read/write flag: 0 writes a register, 1 reads
// it.
#define MCP23S18WRADDR 0x40
#define MCP23S18RDADDR 0x41

// With BANK = 0 the ports alternate, so a port B register sits one above its port A partner, as
// with GPIOA at 0x12 and GPIOB at 0x13.
#define IODIRA_BANK0 0x00
#define IODIRB_BANK0 0x01
#define IPOLA_BANK0 0x02
#define IPOLB_BANK0 0x03
#define GPINTENA_BANK0 0x04
#define GPINTENB_BANK0 0x05
#define DEFVALA_BANK0 0x06
#define DEFVALB_BANK0 0x07
#define INTCONA_BANK0 0x08
#define INTCONB_BANK0 0x09
#define IOCONA_BANK0 0x0A
#define IOCONB_BANK0 0x0B
#define GPPUA_BANK0 0x0C
#define GPPUB_BANK0 0x0D
#define INTFA_BANK0 0x0E
#define INTFB_BANK0 0x0F
#define INTCAPA_BANK0 0x10
#define INTCAPB_BANK0 0x11
#define GPIOA_BANK0 0x12
#define GPIOB_BANK0 0x13
#define OLATA_BANK0 0x14
#define OLATB_BANK0 0x15

// With BANK = 1 port B registers sit 0x10 above those of port A. The two maps must not be mixed:
// 0x09 is GPIOA here but INTCONB with BANK = 0.
#define IODIRA_BANK1 0x00
#define IPOLA_BANK1 0x01
#define GPINTENA_BANK1 0x02
#define DEFVALA_BANK1 0x03
#define INTCONA_BANK1 0x04
#define IOCONA_BANK1 0x05
#define GPPUA_BANK1 0x06
#define INTFA_BANK1 0x07
#define INTCAPA_BANK1 0x08
#define GPIOA_BANK1 0x09
#define OLATA_BANK1 0x0A
#define IODIRB_BANK1 0x10
#define IPOLB_BANK1 0x11
#define GPINTENB_BANK1 0x12
#define DEFVALB_BANK1 0x13
#define INTCONB_BANK1 0x14
#define IOCONB_BANK1 0x15
#define GPPUB_BANK1 0x16
#define INTFB_BANK1 0x17
#define INTCAPB_BANK1 0x18
#define GPIOB_BANK1 0x19
#define OLATB_BANK1 0x1A

void mcp23s18_WriteWord(unsigned char addr, unsigned char data);
unsigned char ReadAddress(unsigned char addr);
unsigned char mcp23s18_PORTS_Init(void);
void mcp23s18_Init(void);
void mcp23s18_WritePORTS(unsigned short port_state);
unsigned short mcp23s18_ReadGPIO(void);
unsigned char mcp23s18_ReadSW3(void);
// Changes port word bits 10..3 only; the rest is written back as read.
void mcp23s18_WriteAllGPIO(unsigned char gpio_state);
// gpio_pin is a port word bit, 0..15, where 8 means B0.
void mcp23s18_WriteBit(unsigned char gpio_pin, unsigned char gpio_state);
