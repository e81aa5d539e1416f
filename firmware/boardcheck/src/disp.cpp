// Text display layer over the MT-12864J driver. Cell (x, y) is pixel columns
// 6x .. 6x+5 of display page y; pixel columns are counted in 8 bits and the
// driver drops those of 128 or more.
#include "disp.h"

#include <string.h>

#include "chip_lib.h"
#include "mt12864j_drv.h"

// Twenty blanks: drawn after a short text, they clear the rest of its row.
static const char null[] = "                    ";
static_assert(sizeof(null) == 21);

static uint8_t CellPixel(uint16_t x) { return (uint8_t)(FONT_WIDTH * x); }

void disp_Init(void) { mt12864j_Init(); }

void disp_LedOn(void) { PORT_WriteBit(MDR_PORTF, PORT_Pin_14, Bit_SET); }

void disp_LedOff(void) { PORT_WriteBit(MDR_PORTF, PORT_Pin_14, Bit_RESET); }

void disp_ClearFull(void) { mt12864j_SetEqData(0x00); }

void disp_ClearRegion(uint16_t x, uint16_t y, uint16_t cx, uint16_t cy) {
  const uint8_t row_end = (uint8_t)(y + cy);
  const uint8_t col_end = (uint8_t)(x + cx);
  for (uint8_t row = (uint8_t)y; row < row_end; row++)
    for (uint8_t col = (uint8_t)x; col < col_end; col++) mt12864j_PrintChar(row, CellPixel(col), 0, 0);
}

void disp_ShowByte(uint16_t x, uint16_t y, uint8_t ch) { mt12864j_Byte((uint8_t)y, (uint8_t)x, ch); }

void disp_ShowChar(uint16_t x, uint16_t y, uint8_t ch) { mt12864j_PrintChar((uint8_t)y, CellPixel(x), ch, 0); }

void disp_ShowCharEx(uint16_t x, uint16_t y, uint8_t ch, uint8_t blink) {
  mt12864j_PrintChar((uint8_t)y, CellPixel(x), ch, blink);
}

void disp_ShowStr(uint16_t x, uint16_t y, const char* str) {
  if (str == 0) return;
  mt12864j_PrintString((uint8_t)y, CellPixel(x), str, 0);
  const size_t len = strlen(str);
  if (len < disp_XSize()) mt12864j_PrintString((uint8_t)y, CellPixel((uint16_t)(x + len)), null, 0);
}

uint16_t disp_XSize(void) { return MT12864J_XSIZE - 1; }
uint16_t disp_YSize(void) { return MT12864J_YSIZE - 1; }
uint16_t disp_XPixel(void) { return (MT12864J_XSIZE - 1) * FONT_WIDTH; }
uint16_t disp_YPixel(void) { return (MT12864J_YSIZE - 1) * FONT_HEIGHT; }

void disp_CharPosition(int32_t x, int32_t y, int32_t* xch, int32_t* ych) {
  *xch = x / FONT_WIDTH;
  *ych = y / FONT_HEIGHT;
}
