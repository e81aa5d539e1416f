// MT-12864J graphic LCD driven through the port registers: 128x64 pixels in
// two controller halves of 64 columns and 8 pages. The driver only writes;
// a fixed wait after every transaction stands in for the busy flag. The
// pins are set up by the program (OutPortConfig), not by the driver.
#pragma once
#include <stdint.h>

#define LCD_XSIZE 21  // character columns
#define LCD_YSIZE 8   // character rows, one display page each
#define LCD_ON 0x3F
#define LCD_OFF 0x3E
#define MAX_NUM_CHAR_CNT 11  // ten decimal digits and the terminating zero

// Hardware reset (microseconds), display on, blank, start line 0.
void lcd_drv_Init(void);
void lcd_drv_OnOffCtrl(uint8_t cmd);
void lcd_drv_SetStartLine(uint8_t line_num);
void lcd_drv_SetPage(uint8_t crystal, uint8_t page_num);
// addr is a pixel column 0-127; columns of 128 or more are never sent.
void lcd_drv_SetAddr(uint8_t addr);
void lcd_drv_WriteData(uint8_t data, uint8_t addr);
void lcd_drv_SetEqData(uint8_t data);
void lcd_drv_SetEqDataToPage(uint8_t crystal, uint8_t page, uint8_t data);
void lcd_drv_SetEqDataToPageAddr(uint8_t page, uint8_t start_addr, uint8_t stop_addr, uint8_t data);
void lcd_drv_PrintChar(uint8_t page, uint8_t addr, uint8_t data, uint8_t show_mode);
void lcd_drv_PrintString(uint8_t page, uint8_t addr, const char* string, uint8_t show_mode);
void lcd_drv_PrintNum(uint8_t page, uint8_t addr, uint32_t val, uint8_t show_mode);
void lcd_drv_Point(uint32_t x, uint32_t y);
void lcd_drv_Byte(uint8_t page, uint8_t addr, uint8_t val);
