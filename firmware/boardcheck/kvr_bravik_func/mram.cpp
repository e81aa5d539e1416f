/*
 * Binds the shared SPI memory routines to the MRAM by handing them its chip-select function. A
 * byte write returns only once the status register shows no write in progress.
 */
#include "mram.h"

#include "multiplexer.h"
#include "spi.h"
#include "spi_mem.h"

namespace {
// MRAM_CS is a macro, so it needs a function around it to be passed as a callback.
void Select(void) { MRAM_CS; }
}  // namespace

void mram_WriteEnable(void) { spimem_Command(Select, WREN); }
void mram_WriteDisable(void) { spimem_Command(Select, WRDI); }

unsigned char mram_ReadByte(unsigned int address) { return spimem_ReadByte(Select, address, MRAM_DUMMY_BYTE); }

void mram_WriteByte(unsigned char byte, unsigned int address) {
  spimem_WriteByte(Select, byte, address);
  mram_WaitForWriteEnd();
}

// No limit: the MRAM reports ready at once after a write.
void mram_WaitForWriteEnd(void) {
  MRAM_CS;
  SendAndRcvByte(RDSR);
  while (SendAndRcvByte(MRAM_DUMMY_BYTE) & MRAM_WIP_FLAG) {
  }
  MULTI_CS_HIGH;
}
