// 1-of-16 chip-select decoder of the function board: address PE11 (A0) ..
// PE14 (A3), enable PE15 active low.
#pragma once

void multiplexer_Init(void);
void multi_CS(unsigned char state);
void multi_Write(unsigned char A3, unsigned char A2, unsigned char A1, unsigned char A0);

#define COMPASS_CS multi_Write(0, 1, 0, 1)
#define EEPROM_CS multi_Write(0, 1, 1, 0)
#define FRAM_CS multi_Write(0, 1, 1, 1)
#define MICROSD_CS multi_Write(1, 0, 0, 0)
#define MRAM_CS multi_Write(1, 0, 0, 1)
#define PRESSURE_CS multi_Write(1, 0, 1, 0)
#define FLASH_CS multi_Write(1, 0, 1, 1)
#define EXPANDER_CS multi_Write(1, 1, 0, 0)
#define X15 multi_Write(1, 1, 1, 0)
#define X16 multi_Write(1, 1, 1, 1)
#define MULTI_CS_LOW multi_CS(0)
#define MULTI_CS_HIGH multi_CS(1)
