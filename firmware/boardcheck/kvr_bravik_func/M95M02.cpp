/*
 * Talks to the SPI EEPROM in frames of one shape: select the chip, send an opcode, an address
 * where one is needed, then data, and release the select with MULTI_CS_HIGH. Single bytes and the
 * bare write enable go through the shared spimem routines, which get Select as a callback; blocks,
 * status and the identification page are clocked here directly. The block writes return without
 * polling the write cycle, so the caller watches M95M02_getWIP before the next access.
 */
#include "M95M02.h"

#include "multiplexer.h"
#include "spi.h"
#include "spi_mem.h"

namespace {
void Select(void) { EEPROM_CS; }
void SendAddress(unsigned int address) { spimem_SendAddress(address); }
}  // namespace

void M95M02_commandWREN(void) { spimem_Command(Select, M95M02_CMD_WREN); }

void commandWRITE(void) { SendAndRcvByte(M95M02_CMD_WRITE); }
void commandREAD(void) { SendAndRcvByte(M95M02_CMD_READ); }

unsigned char M95M02_write(unsigned int address, unsigned char data) {
  spimem_WriteByte(Select, data, address);
  return 1;
}

unsigned char M95M02_read(unsigned int address) {
  M95M02_commandWREN();
  return spimem_ReadByte(Select, address, 0x00);
}

// The chip takes WRITE only with its write-enable latch set, and this frame does not set it, so
// M95M02_commandWREN must come first. Bytes running past a page end wrap to the start of the same
// page.
unsigned char M95M02_write_buffer(unsigned int address, const unsigned char* pBuffer, unsigned char numBytes) {
  EEPROM_CS;
  commandWRITE();
  SendAddress(address);
  for (unsigned char i = 0; i < numBytes; i++) SendAndRcvByte(pBuffer[i]);
  MULTI_CS_HIGH;
  return numBytes;
}

unsigned char M95M02_read_buffer(unsigned int address, unsigned char* pBuffer, unsigned char numBytes) {
  EEPROM_CS;
  commandREAD();
  SendAddress(address);
  for (unsigned char i = 0; i < numBytes; i++) pBuffer[i] = SendAndRcvByte(0x00);
  MULTI_CS_HIGH;
  return numBytes;
}

unsigned char M95M02_getStatus(void) {
  EEPROM_CS;
  SendAndRcvByte(M95M02_CMD_RDSR);
  const unsigned char s = SendAndRcvByte(0x00);
  MULTI_CS_HIGH;
  return s;
}

unsigned char M95M02_getWIP(void) { return M95M02_getStatus() & M95M02_STATUS_REGISTER_WIP_BIT; }

// The identification page: A10 = 0 in the address; A10 = 1 reaches the lock.
void M95M02_readIDPage(unsigned char address, unsigned char* pBuffer, unsigned char size) {
  EEPROM_CS;
  SendAndRcvByte(M95M02_CMD_READ_ID);
  SendAddress(address);
  for (unsigned char i = 0; i < size; i++) pBuffer[i] = SendAndRcvByte(0x00);
  MULTI_CS_HIGH;
}

void M95M02_writeIDPage(unsigned char address, const unsigned char* pBuffer, unsigned char size) {
  EEPROM_CS;
  SendAndRcvByte(M95M02_CMD_WRITE_ID);
  SendAddress(address);
  for (unsigned char i = 0; i < size; i++) SendAndRcvByte(pBuffer[i]);
  MULTI_CS_HIGH;
}

void M95M02_readLockStatus(unsigned char* data) {
  EEPROM_CS;
  SendAndRcvByte(M95M02_CMD_READ_LOCK_STATUS);
  SendAddress(0x000400);
  *data = SendAndRcvByte(0x00);
  MULTI_CS_HIGH;
}

void M95M02_lockID(void) {
  EEPROM_CS;
  SendAndRcvByte(M95M02_CMD_LOCK_ID);
  SendAddress(0x000400);
  // Bit 1 of this byte sets the lock, and the chip offers no way to clear it again.
  SendAndRcvByte(0x02);
  MULTI_CS_HIGH;
}

unsigned char eeprom_id(void) {
  unsigned char id[4] = {0, 0, 0, 0};
  M95M02_readIDPage(0x5A, id, 4);
  // The chip counts the address up while clocked, so this is the byte at 0x5D.
  return id[3];
}
