/*
 * Builds the memories' frames from single-byte exchanges, with the chip chosen by the caller's
 * select function. A write takes two frames, because these chips accept WREN only once they are
 * deselected.
 */
#include "spi_mem.h"

#include "multiplexer.h"
#include "spi.h"

void spimem_SendAddress(unsigned int address) {
  // Address 0x012345 goes out as 0x01, 0x23, 0x45; bits 24 and up are dropped.
  SendAndRcvByte(static_cast<unsigned char>(address >> 16));
  SendAndRcvByte(static_cast<unsigned char>(address >> 8));
  SendAndRcvByte(static_cast<unsigned char>(address));
}

void spimem_Command(TSpiSelect select, unsigned char command) {
  select();
  SendAndRcvByte(command);
  MULTI_CS_HIGH;
}

unsigned char spimem_ReadByte(TSpiSelect select, unsigned int address, unsigned char dummy) {
  select();
  SendAndRcvByte(READ);
  spimem_SendAddress(address);
  const unsigned char v = SendAndRcvByte(dummy);
  MULTI_CS_HIGH;
  return v;
}

void spimem_WriteByte(TSpiSelect select, unsigned char byte, unsigned int address) {
  spimem_Command(select, WREN);
  select();
  SendAndRcvByte(WRITE);
  spimem_SendAddress(address);
  SendAndRcvByte(byte);
  MULTI_CS_HIGH;
}
