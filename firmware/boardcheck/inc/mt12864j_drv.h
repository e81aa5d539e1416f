// MT-12864J graphic LCD: 128x64 pixels in two controller halves of 64 columns
// and 8 pages each, on a parallel bus of port pins that the driver toggles
// itself. The driver only writes; fixed waits stand in for the busy flag.
#pragma once
#include <stdint.h>

#include "mt12864j_font.h"

#define MT12864J_XSIZE 21  // character columns
#define MT12864J_YSIZE 8   // character rows, one display page each
#define MT12864J_ON 0x3F
#define MT12864J_OFF 0x3E
#define MAX_NUM_CHAR_CNT 11  // ten decimal digits and the terminating zero

// Pin set-up, hardware reset (about 1.01 s), display on, blank, start line 0.
void mt12864j_Init(void);
// addr is a pixel column 0-127; columns of 128 or more are never written.
void mt12864j_SetEqData(uint8_t data);
void mt12864j_SetEqDataToPage(uint8_t crystal, uint8_t page, uint8_t data);
void mt12864j_SetEqDataToPageAddr(uint8_t page, uint8_t start_addr, uint8_t stop_addr, uint8_t data);
void mt12864j_PrintChar(uint8_t page, uint8_t addr, uint8_t data, uint8_t show_mode);
void mt12864j_PrintString(uint8_t page, uint8_t addr, const char* string, uint8_t show_mode);
void mt12864j_PrintNum(uint8_t page, uint8_t addr, uint32_t val, uint8_t show_mode);
void mt12864j_Point(uint32_t x, uint32_t y);
void mt12864j_Byte(uint8_t page, uint8_t addr, uint8_t val);

#define mt12864j_Clear() mt12864j_SetEqData(0x00)
#define mt12864j_ClearPage(crystal, page) mt12864j_SetEqDataToPage((crystal), (page), 0x00)
#define mt12864j_ClearPageAddr(page, start_addr, stop_addr) \
  mt12864j_SetEqDataToPageAddr((page), (start_addr), (stop_addr), 0x00)
