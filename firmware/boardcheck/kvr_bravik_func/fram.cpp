#include "fram.h"

#include "multiplexer.h"
#include "spi.h"
#include "spi_mem.h"

namespace {
void Select(void) { FRAM_CS; }
}  // namespace

// RDID gives six continuation codes 0x7F, the maker 0xC2 and two product bytes.
unsigned int fram_id(void) {
  unsigned char id[9];
  FRAM_CS;
  SendAndRcvByte(RDID);
  for (unsigned char i = 0; i < 9; i++) id[i] = SendAndRcvByte(FRAM_DUMMY_BYTE);
  MULTI_CS_HIGH;
  return static_cast<unsigned int>(id[6]) << 16 | static_cast<unsigned int>(id[7]) << 8 | id[8];
}

unsigned char fram_ReadByte(unsigned int address) { return spimem_ReadByte(Select, address, FRAM_DUMMY_BYTE); }

void fram_WriteByte(unsigned char byte, unsigned int address) { spimem_WriteByte(Select, byte, address); }
