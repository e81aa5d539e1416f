// NAND flash driver: command, address and data phases as byte accesses in
// the external bus's NAND window.
#include "nand_flash.h"

#include "chip_lib.h"

#define NAND_WINDOW 0x77000000u
// Tells the two kinds of access apart: set in data-phase addresses, clear in command-phase ones.
#define NAND_DATA_PHASE_BIT (1u << 19)
#define CMD_READ_ID 0x90
#define CMD_READ_STATUS 0x70
#define CMD_PROGRAM 0x80
#define CMD_PROGRAM_END 0x10
#define CMD_READ 0x00
#define CMD_ERASE 0x60
#define CMD_ERASE_END 0xD0
#define READ_END_TYPE0 0x30
#define READ_END_TYPE1 0x50

static EBC_InitTypeDef EBC_InitStruct;

// Builds the bus address whose bits carry the command: start code in bits 3-10, end code in 11-18,
// end-code flag in 20, number of address cycles in 21-23. Read ID with one cycle gives 0x77000000
// | 0x200000 | 0x480 = 0x77200480. No access is made here.
unsigned int nand_cmd_phase(unsigned char cmd_start, unsigned char cmd_stop, unsigned char cycle_cnt,
                            unsigned char with_stop) {
  return NAND_WINDOW | ((cycle_cnt & 7u) << 21) | ((with_stop & 1u) << 20) | ((unsigned int)cmd_stop << 11) |
         ((unsigned int)cmd_start << 3);
}

// Here bit 21 is the cs argument, not part of a cycle count. The last byte of a page write uses
// end code 0x10 with the flag set: 0x77188000.
unsigned int nand_data_phase(unsigned char cmd_stop, unsigned char with_stop, unsigned char cs) {
  return NAND_WINDOW | ((cs & 1u) << 21) | ((with_stop & 1u) << 20) | NAND_DATA_PHASE_BIT |
         ((unsigned int)cmd_stop << 11);
}

unsigned int nand_read_id(void) { return nand_cmd_phase(CMD_READ_ID, 0, 1, 0); }
unsigned int nand_read_status(void) { return nand_cmd_phase(CMD_READ_STATUS, 0, 0, 0); }
unsigned int nand_write_page_first(void) { return nand_cmd_phase(CMD_PROGRAM, 0, 4, 0); }

static void WriteByte(unsigned int addr, unsigned char b) { MDR_NAND_BYTE(addr) = b; }
static unsigned char ReadByte(unsigned int addr) { return MDR_NAND_BYTE(addr); }

// Every sequence but the page write opens with a data write of 0.
static void OpenSequence(void) { WriteByte(nand_data_phase(0, 0, 0), 0); }

// Returns only once the busy status reads SET, so the caller is held for the whole chip operation.
static void WaitReady(void) {
  while (EBC_GetBusyStatus() != SET) {
  }
}

// Fills the four address cycles in the order they are sent. Column 5, row 0x12 gives 05 00 12 00
// for type 0 and 05 12 00 00 for other types. Only the low byte of each argument is used, so
// buffer_bytes needs four entries and rows run from 0 to 255.
void generate_address(unsigned short column_address, unsigned short row_address, unsigned int* buffer_bytes,
                      unsigned char nand_type) {
  buffer_bytes[0] = column_address & 0xFF;
  if (nand_type == 0) {
    buffer_bytes[1] = 0;
    buffer_bytes[2] = row_address & 0xFF;
  } else {
    buffer_bytes[1] = row_address & 0xFF;
    buffer_bytes[2] = 0;
  }
  buffer_bytes[3] = 0;
}

static void InitPins(MDR_PORT_TypeDef* port, uint32_t pins, PORT_FUNC_TypeDef func, PORT_OE_TypeDef oe) {
  // Zero-filled, so the fields not set below have a defined value.
  PORT_InitTypeDef init = {};
  init.PORT_Pin = pins;
  init.PORT_OE = oe;
  init.PORT_FUNC = func;
  init.PORT_SPEED = PORT_SPEED_MAXFAST;
  init.PORT_MODE = PORT_MODE_DIGITAL;
  PORT_Init(port, &init);
}

void nand_flash_Init(void) {
  RST_CLK_PCLKcmd(RST_CLK_PCLK_PORTA | RST_CLK_PCLK_PORTC | RST_CLK_PCLK_PORTD | RST_CLK_PCLK_PORTE |
                      RST_CLK_PCLK_PORTF,
                  ENABLE);
  // Data bus, strobes and address latches go to the external bus; it drives their direction itself.
  InitPins(MDR_PORTA, 0x00FF, PORT_FUNC_MAIN, PORT_OE_IN);
  InitPins(MDR_PORTC, 0x0007, PORT_FUNC_MAIN, PORT_OE_IN);
  InitPins(MDR_PORTC, PORT_Pin_15, PORT_FUNC_ALTER, PORT_OE_IN);
  InitPins(MDR_PORTD, PORT_Pin_1, PORT_FUNC_ALTER, PORT_OE_IN);
  InitPins(MDR_PORTE, PORT_Pin_0, PORT_FUNC_PORT, PORT_OE_OUT);
  // PE0 stays low and PF2 high from here on; the driver does not move them again.
  PORT_WriteBit(MDR_PORTE, PORT_Pin_0, Bit_RESET);
  InitPins(MDR_PORTF, PORT_Pin_2, PORT_FUNC_PORT, PORT_OE_OUT);
  PORT_WriteBit(MDR_PORTF, PORT_Pin_2, Bit_SET);
  // The controller needs its clock before EBC_Init writes its registers.
  RST_CLK_PCLKcmd(RST_CLK_PCLK_EBC, ENABLE);
  EBC_StructInit(&EBC_InitStruct);
  EBC_InitStruct.EBC_Mode = EBC_MODE_NAND;
  EBC_InitStruct.EBC_NandTrc = 8;
  EBC_InitStruct.EBC_NandTwc = 8;
  EBC_InitStruct.EBC_NandTrea = 4;
  EBC_InitStruct.EBC_NandTwp = 4;
  EBC_InitStruct.EBC_NandTwhr = 5;
  EBC_InitStruct.EBC_NandTalea = 1;
  EBC_InitStruct.EBC_NandTrr = 2;
  EBC_Init(&EBC_InitStruct);
}

// Five bytes are read but four fit the result, so the first is left out: 01 02 03 04 05 returns
// 0x02030405. Every read uses the same address; the chip steps through the bytes itself.
unsigned int nand_flash_ReadID(void) {
  unsigned char id[5];
  OpenSequence();
  WriteByte(nand_read_id(), 0);
  for (int i = 0; i < 5; i++) id[i] = ReadByte(nand_data_phase(0, 0, 0));
  return ((unsigned int)id[1] << 24) | ((unsigned int)id[2] << 16) | ((unsigned int)id[3] << 8) | id[4];
}

unsigned int nand_flash_ReadStatus(void) {
  OpenSequence();
  WriteByte(nand_read_status(), 0);
  // Bit 0 of a NAND status byte is the pass/fail flag of the last operation, 1 meaning failure.
  return ReadByte(nand_data_phase(0, 0, 0)) & 1u;
}

void nand_flash_WritePage(unsigned short col, unsigned short row, unsigned char* buf, unsigned int buf_size,
                          unsigned char nand_type) {
  unsigned int addr[4];
  // Needed because the last byte is handled apart: with size 0, buf_size - 1 would wrap to a huge
  // index.
  if (buf_size == 0) return;
  generate_address(col, row, addr, nand_type);
  // A small-page chip keeps the area pointer of the last command: a read ends
  // with 0x50 (spare area), so point it back at the data area first.
  if (nand_type != 0) WriteByte(nand_cmd_phase(CMD_READ, 0, 0, 0), 0);
  // All four address bytes go to one bus address, which already holds the command and the cycle
  // count.
  for (int i = 0; i < 4; i++) WriteByte(nand_write_page_first(), (unsigned char)addr[i]);
  for (unsigned int i = 0; i + 1 < buf_size; i++) WriteByte(nand_data_phase(CMD_PROGRAM_END, 0, 0), buf[i]);
  // The last byte carries the end-code flag, which closes the sequence. With 3 bytes, the loop
  // sends buf[0] and buf[1], and buf[2] goes out here.
  WriteByte(nand_data_phase(CMD_PROGRAM_END, 1, 0), buf[buf_size - 1]);
  WaitReady();
  (void)nand_flash_ReadStatus();
}

void nand_flash_ReadPage(unsigned short col, unsigned short row, unsigned char* buf, unsigned int buf_size,
                         unsigned char nand_type) {
  unsigned int addr[4];
  if (buf_size == 0) return;
  OpenSequence();
  generate_address(col, row, addr, nand_type);
  const unsigned char read_2nd = nand_type == 0 ? READ_END_TYPE0 : READ_END_TYPE1;
  // Unlike the page write, the end code goes with the address cycles, as the chip has to fetch the
  // page before any data can be read.
  for (int i = 0; i < 4; i++) WriteByte(nand_cmd_phase(CMD_READ, read_2nd, 4, 1), (unsigned char)addr[i]);
  // Reading before the chip is ready would return bytes that are not yet the page's data.
  WaitReady();
  for (unsigned int i = 0; i + 1 < buf_size; i++) buf[i] = ReadByte(nand_data_phase(0, 0, 0));
  buf[buf_size - 1] = ReadByte(nand_data_phase(read_2nd, 1, 0));
}

void nand_flash_BlockErase(unsigned short col, unsigned short row, unsigned char nand_type) {
  unsigned int addr[4];
  OpenSequence();
  generate_address(col, row, addr, nand_type);
  if (nand_type == 0) {
    WriteByte(nand_cmd_phase(CMD_ERASE, CMD_ERASE_END, 2, 1), (unsigned char)addr[0]);
    WriteByte(nand_cmd_phase(CMD_ERASE, CMD_ERASE_END, 2, 1), (unsigned char)addr[1]);
  } else {
    // Starts at index 1 because a block erase takes row cycles only, without the column byte in
    // addr[0]; row 0x20 sends 20 00 00.
    for (int i = 1; i < 4; i++) WriteByte(nand_cmd_phase(CMD_ERASE, 0, 3, 0), (unsigned char)addr[i]);
  }
  WaitReady();
  WriteByte(nand_data_phase(CMD_ERASE_END, 1, 0), 0);
}
