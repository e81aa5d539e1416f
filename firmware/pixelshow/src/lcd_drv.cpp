// MT-12864J driver on the port registers. Pins change by read-modify-write
// of RXTX; every display byte is preceded by its own column-address command.
#include "lcd_drv.h"

#include "MDR1986VE1T.h"
#include "misc.h"
// The font table is the one boardcheck draws with.
#include "../../boardcheck/inc/mt12864j_font.h"

// Wiring: D0-D7 on PB8-PB15, R/W PB1, RES PB3 (active low), E PF13,
// A0 PF15 (0 command, 1 data), chip selects PD8 (columns 0-63) and PD11
// (columns 64-127), all active high but RES.
#define LCD_PIN_RW (1u << 1)    // port B
#define LCD_PIN_RES (1u << 3)   // port B
#define LCD_PIN_E (1u << 13)    // port F
#define LCD_PIN_A0 (1u << 15)   // port F
#define LCD_PIN_CS0 (1u << 8)   // port D
#define LCD_PIN_CS1 (1u << 11)  // port D
#define LCD_PINS_CS (LCD_PIN_CS0 | LCD_PIN_CS1)

#define CMD_SET_ADDR 0x40
#define CMD_SET_PAGE 0xB8
#define CMD_START_LINE 0xC0

// The board's 6x8 font, one table with the main firmware's.
static const uint8_t* const Font = mt12864j_font.bytes;

static void PinSet(MDR_PORT_TypeDef* port, uint32_t pins) { port->RXTX = port->RXTX | pins; }
static void PinClr(MDR_PORT_TypeDef* port, uint32_t pins) { port->RXTX = port->RXTX & ~pins; }
static uint32_t HalfOf(uint8_t addr) { return addr < 64 ? LCD_PIN_CS0 : LCD_PIN_CS1; }

// One bus transaction; the controllers take the byte on the falling edge of
// E. The wait at the end covers the controller's busy time.
static void Transaction(uint32_t cs, bool is_data, uint8_t byte) {
  PinClr(MDR_PORTF, LCD_PIN_E);
  PinClr(MDR_PORTB, LCD_PIN_RW);
  if (is_data)
    PinSet(MDR_PORTF, LCD_PIN_A0);
  else
    PinClr(MDR_PORTF, LCD_PIN_A0);
  PinSet(MDR_PORTD, cs);
  delay(DELAY_160NS);
  PinSet(MDR_PORTF, LCD_PIN_E);
  delay(DELAY_160NS);
  // PB0-PB7 carry other signals of the board: they keep their levels.
  MDR_PORTB->RXTX = (MDR_PORTB->RXTX & 0x00FFu) | ((uint32_t)byte << 8);
  delay(DELAY_480NS);
  delay(DELAY_226NS);
  PinClr(MDR_PORTF, LCD_PIN_E);
  PinClr(MDR_PORTD, cs);
  delay(DELAY_8220NS);
}

static void lcd_Init(void) {
  PinClr(MDR_PORTB, LCD_PIN_RES);
  delay(DELAY_1040NS);
  PinSet(MDR_PORTB, LCD_PIN_RES);
  delay(DELAY_10280NS);
}

void lcd_drv_OnOffCtrl(uint8_t cmd) { Transaction(LCD_PINS_CS, false, cmd != 0 ? LCD_ON : LCD_OFF); }

void lcd_drv_SetStartLine(uint8_t line_num) {
  Transaction(LCD_PINS_CS, false, (uint8_t)(CMD_START_LINE | (line_num & 0x3F)));
}

void lcd_drv_SetPage(uint8_t crystal, uint8_t page_num) {
  Transaction(crystal == 0 ? LCD_PIN_CS0 : LCD_PIN_CS1, false, (uint8_t)(CMD_SET_PAGE | (page_num & 0x07)));
}

void lcd_drv_SetAddr(uint8_t addr) {
  if (addr >= 128) return;
  Transaction(HalfOf(addr), false, (uint8_t)(CMD_SET_ADDR | (addr & 0x3F)));
}

void lcd_drv_WriteData(uint8_t data, uint8_t addr) {
  if (addr >= 128) return;
  lcd_drv_SetAddr(addr);
  Transaction(HalfOf(addr), true, data);
}

void lcd_drv_Init(void) {
  lcd_Init();
  lcd_drv_OnOffCtrl(1);
  lcd_drv_SetEqData(0x00);
  lcd_drv_SetStartLine(0);
}

void lcd_drv_SetEqData(uint8_t data) {
  lcd_drv_SetAddr(0);
  for (uint8_t page = 0; page < 8; page++) {
    lcd_drv_SetPage(0, page);
    for (uint8_t addr = 0; addr < 64; addr++) lcd_drv_WriteData(data, addr);
  }
  lcd_drv_SetAddr(64);
  for (uint8_t page = 0; page < 8; page++) {
    lcd_drv_SetPage(1, page);
    for (uint8_t addr = 64; addr < 128; addr++) lcd_drv_WriteData(data, addr);
  }
  lcd_drv_SetAddr(0);
  lcd_drv_SetPage(0, 0);
  lcd_drv_SetAddr(64);
  lcd_drv_SetPage(1, 0);
}

void lcd_drv_SetEqDataToPage(uint8_t crystal, uint8_t page, uint8_t data) {
  const uint8_t first = crystal == 0 ? 0 : 64;
  lcd_drv_SetPage(crystal, page);
  for (uint8_t i = 0; i < 64; i++) lcd_drv_WriteData(data, (uint8_t)(first + i));
}

void lcd_drv_SetEqDataToPageAddr(uint8_t page, uint8_t start_addr, uint8_t stop_addr, uint8_t data) {
  if (start_addr > stop_addr) return;
  if (start_addr < 64 && stop_addr < 64) {
    lcd_drv_SetPage(0, page);
  } else if (start_addr >= 64 && stop_addr >= 64) {
    lcd_drv_SetPage(1, page);
  } else {
    lcd_drv_SetPage(0, page);
    lcd_drv_SetPage(1, page);
  }
  lcd_drv_SetAddr(start_addr);
  for (uint8_t addr = start_addr; addr < stop_addr; addr++) lcd_drv_WriteData(data, addr);
}

void lcd_drv_PrintChar(uint8_t page, uint8_t addr, uint8_t data, uint8_t show_mode) {
  const uint8_t* glyph = &Font[data * FONT_WIDTH];
  lcd_drv_SetPage(0, page);
  lcd_drv_SetPage(1, page);
  lcd_drv_SetAddr(addr);
  for (uint8_t i = 0; i < FONT_WIDTH; i++) {
    const uint8_t column = show_mode != 0 ? (uint8_t)~glyph[i] : glyph[i];
    lcd_drv_WriteData(column, (uint8_t)(addr + i));
  }
}

void lcd_drv_PrintString(uint8_t page, uint8_t addr, const char* string, uint8_t show_mode) {
  if (string == 0) return;
  uint8_t n = 0;
  while (n < LCD_XSIZE && string[n] != 0) n++;
  // The cells of the text and one more become blank; an end bound that
  // wraps past 255 clears nothing.
  lcd_drv_SetEqDataToPageAddr(page, addr, (uint8_t)(addr + FONT_WIDTH * n + FONT_WIDTH), 0x00);
  for (uint8_t i = 0; i < n; i++) {
    lcd_drv_PrintChar(page, addr, (uint8_t)string[i], show_mode);
    addr = (uint8_t)(addr + FONT_WIDTH);
  }
}

void lcd_drv_PrintNum(uint8_t page, uint8_t addr, uint32_t val, uint8_t show_mode) {
  uint8_t buf[MAX_NUM_CHAR_CNT];
  const unsigned cnt = uint2text(val, buf, MAX_NUM_CHAR_CNT - 1);
  buf[MAX_NUM_CHAR_CNT - 1] = 0;
  lcd_drv_PrintString(page, addr, (const char*)&buf[MAX_NUM_CHAR_CNT - 1 - cnt], show_mode);
}

void lcd_drv_Point(uint32_t x, uint32_t y) {
  const uint8_t page = (uint8_t)(y / 8);
  lcd_drv_SetPage(0, page);
  lcd_drv_SetPage(1, page);
  lcd_drv_WriteData((uint8_t)(1u << (y % 8)), x < 0xFF ? (uint8_t)x : 0xFF);
}

void lcd_drv_Byte(uint8_t page, uint8_t addr, uint8_t val) {
  lcd_drv_SetPage(0, page);
  lcd_drv_SetPage(1, page);
  lcd_drv_WriteData((uint8_t)~val, addr);
}
