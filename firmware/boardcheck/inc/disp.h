// Text display layer: the LCD as a grid of 21 x 8 character cells of 6 x 8
// pixels, a raw column-byte write for bitmaps, and the backlight. Keeps no
// picture of the screen: every call goes straight to the driver.
#pragma once
#include <stdint.h>

void disp_Init(void);
void disp_LedOn(void);
void disp_LedOff(void);
void disp_ClearFull(void);
void disp_ClearRegion(uint16_t x, uint16_t y, uint16_t cx, uint16_t cy);
// One column byte of page y at pixel column x; a 0 bit is a dark pixel.
void disp_ShowByte(uint16_t x, uint16_t y, uint8_t ch);
void disp_ShowChar(uint16_t x, uint16_t y, uint8_t ch);
// Inverse when blink is not 0.
void disp_ShowCharEx(uint16_t x, uint16_t y, uint8_t ch, uint8_t blink);
// The text from cell (x, y) on; the rest of the row becomes blank.
void disp_ShowStr(uint16_t x, uint16_t y, const char* str);
uint16_t disp_XSize(void);   // highest column, 20
uint16_t disp_YSize(void);   // highest row, 7
uint16_t disp_XPixel(void);  // pixel column of the last cell column, 120
uint16_t disp_YPixel(void);  // pixel row of the last cell row, 56
void disp_CharPosition(int32_t x, int32_t y, int32_t* xch, int32_t* ych);
