// DS1621S thermometer on the software I2C bus (0x96/0x97): continuous
// conversion with thresholds, and the whole-degree temperature reading.
#pragma once
#include <stdint.h>

#define DS1621S_ADDR_WR 0x96
#define DS1621S_ADDR_RD 0x97
#define DS1621S_ACCESS_CONFIG 0xAC
#define DS1621S_ACCESS_TH 0xA1
#define DS1621S_ACCESS_TL 0xA2
#define DS1621S_READ_TEMP 0xAA
#define DS1621S_START_CONVERT 0xEE

void ds1621S_cont_conversion(void);
// Whole degrees Celsius; a negative temperature reads as 128..255.
unsigned char ds1621s_readTemp(void);
unsigned char test_temp_sensor(void);
