// Frames the function board's SPI memories share: a one-byte command, a
// three-byte address (most significant first), a byte read or written.
// `select` puts the chip's number on the decoder; every frame ends deselected.
#pragma once

typedef void (*TSpiSelect)(void);

// The command set of the board's MRAM and F-RAM (and the M95M02's basics).
#define WREN 0x06
#define WRDI 0x04
#define RDSR 0x05
#define WRSR 0x01
#define READ 0x03
#define WRITE 0x02
#define SLEEP 0xB9
#define WAKE 0xAB

void spimem_SendAddress(unsigned int address);
void spimem_Command(TSpiSelect select, unsigned char command);
// READ, address, one exchange of `dummy`.
unsigned char spimem_ReadByte(TSpiSelect select, unsigned int address, unsigned char dummy);
// WREN in a frame of its own, then WRITE, address, the byte.
void spimem_WriteByte(TSpiSelect select, unsigned char byte, unsigned int address);
