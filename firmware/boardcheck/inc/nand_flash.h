// 8-bit NAND flash on the external bus in NAND mode. Every transfer is one
// byte access in the NAND window; the address says which command bytes the
// controller issues, how many address cycles follow and whether the access
// is a command/address phase or a data phase.
#pragma once
#include <stdint.h>

#define NF_PageSize 2048
#define NF_data_size (NF_PageSize + 64)  // data area and spare area

// Window address of a command/address phase: start command, end command,
// address cycles (3 bits) and whether the end command is valid.
unsigned int nand_cmd_phase(unsigned char cmd_start, unsigned char cmd_stop, unsigned char cycle_cnt,
                            unsigned char with_stop);
// Window address of a data phase: end command issued after the byte when with_stop is set.
unsigned int nand_data_phase(unsigned char cmd_stop, unsigned char with_stop, unsigned char cs);
unsigned int nand_read_id(void);
unsigned int nand_read_status(void);
unsigned int nand_write_page_first(void);
// The four address bytes of chip type 0 or 1; only the low 8 bits of column and row reach the chip.
void generate_address(unsigned short column_address, unsigned short row_address, unsigned int* buffer_bytes,
                      unsigned char nand_type);

void nand_flash_Init(void);
// ID bytes 2..5, byte 2 in bits 31..24 (the maker code is read but left out).
unsigned int nand_flash_ReadID(void);
// Bit 0 of the status: 1 when the last program or erase failed.
unsigned int nand_flash_ReadStatus(void);
void nand_flash_WritePage(unsigned short col, unsigned short row, unsigned char* buf, unsigned int buf_size,
                          unsigned char nand_type);
void nand_flash_ReadPage(unsigned short col, unsigned short row, unsigned char* buf, unsigned int buf_size,
                         unsigned char nand_type);
void nand_flash_BlockErase(unsigned short col, unsigned short row, unsigned char nand_type);
