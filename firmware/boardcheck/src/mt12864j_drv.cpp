// MT-12864J driver. Every display byte is preceded by its own column-address
// command, so no write relies on the controllers' address increment.
#include "mt12864j_drv.h"

#include "chip_lib.h"
#include "itmr.h"
#include "misc.h"

// Wiring: D0-D7 on PB8-PB15, R/W PB1, RES PB3 (active low), E PF13,
// backlight PF14, A0 PF15 (0 command, 1 data), chip selects PD8 (columns
// 0-63) and PD11 (columns 64-127).
#define LCD_PORT_BUS MDR_PORTB
#define LCD_PIN_RW PORT_Pin_1
#define LCD_PIN_RES PORT_Pin_3
// 0xFF00 is the data byte on PB8-PB15, 0x000A is R/W on PB1 and RES on PB3.
#define LCD_PINS_BUS 0xFF0Au
#define LCD_PORT_CTRL MDR_PORTF
#define LCD_PIN_E PORT_Pin_13
#define LCD_PIN_LED PORT_Pin_14
#define LCD_PIN_A0 PORT_Pin_15
#define LCD_PINS_CTRL 0xE000u
#define LCD_PORT_CS MDR_PORTD
#define LCD_PIN_CS0 PORT_Pin_8
#define LCD_PIN_CS1 PORT_Pin_11
#define LCD_PINS_CS (LCD_PIN_CS0 | LCD_PIN_CS1)

// Command bases: the operand is ORed into the low bits, so callers mask it first to keep it out of
// the command bits.
#define CMD_SET_ADDR 0x40
#define CMD_SET_PAGE 0xB8
#define CMD_START_LINE 0xC0

static uint32_t HalfOf(uint8_t addr) { return addr < 64 ? LCD_PIN_CS0 : LCD_PIN_CS1; }

// One bus transaction; the controllers take the byte on the falling edge of E.
static void Transaction(uint32_t cs, bool is_data, uint8_t byte, uint32_t hold) {
  PORT_ResetBits(LCD_PORT_CTRL, LCD_PIN_E);
  PORT_ResetBits(LCD_PORT_BUS, LCD_PIN_RW);
  PORT_WriteBit(LCD_PORT_CTRL, LCD_PIN_A0, is_data ? Bit_SET : Bit_RESET);
  // cs may hold both select bits; one transaction then reaches both controllers.
  PORT_SetBits(LCD_PORT_CS, cs);
  delay(DELAY_160NS);
  PORT_SetBits(LCD_PORT_CTRL, LCD_PIN_E);
  delay(DELAY_160NS);
  // PB0-PB7 carry other signals of the board: they keep their levels.
  PORT_Write(LCD_PORT_BUS, (PORT_ReadInputData(LCD_PORT_BUS) & 0x00FFu) | ((uint32_t)byte << 8));
  // The byte must be steady on the bus before E falls, and hold is that settling time. Dropping E
  // or the chip select earlier could latch a wrong byte.
  delay(hold);
  PORT_ResetBits(LCD_PORT_CTRL, LCD_PIN_E);
  PORT_ResetBits(LCD_PORT_CS, cs);
  delay(DELAY_160NS);
}

static void mt12864j_PinInit(void) {
  // A local struct starts with undefined contents, so the common fields are all filled before the
  // first PORT_Init; after that only the pin mask changes.
  PORT_InitTypeDef pins;
  RST_CLK_PCLKcmd(RST_CLK_PCLK_PORTB, ENABLE);
  RST_CLK_PCLKcmd(RST_CLK_PCLK_PORTD, ENABLE);
  RST_CLK_PCLKcmd(RST_CLK_PCLK_PORTF, ENABLE);
  pins.PORT_OE = PORT_OE_OUT;
  pins.PORT_FUNC = PORT_FUNC_PORT;
  pins.PORT_MODE = PORT_MODE_DIGITAL;
  pins.PORT_SPEED = PORT_SPEED_MAXFAST;
  pins.PORT_PULL_UP = PORT_PULL_UP_OFF;
  pins.PORT_PULL_DOWN = PORT_PULL_DOWN_OFF;
  pins.PORT_PD_SHM = PORT_PD_SHM_OFF;
  pins.PORT_PD = PORT_PD_DRIVER;
  pins.PORT_GFEN = PORT_GFEN_OFF;
  pins.PORT_Pin = LCD_PINS_BUS;
  PORT_Init(LCD_PORT_BUS, &pins);
  pins.PORT_Pin = LCD_PINS_CTRL;
  PORT_Init(LCD_PORT_CTRL, &pins);
  PORT_SetBits(LCD_PORT_CTRL, LCD_PIN_LED);
  pins.PORT_Pin = LCD_PINS_CS;
  PORT_Init(LCD_PORT_CS, &pins);
}

// Blocks for both delays, so mt12864j_Init is slow and belongs in start-up. Commands may follow
// only after the second wait.
static void mt12864_HardwareReset(void) {
  PORT_ResetBits(LCD_PORT_BUS, LCD_PIN_RES);
  itmr_Delay(10);
  PORT_SetBits(LCD_PORT_BUS, LCD_PIN_RES);
  itmr_Delay(1000);
}

static void mt12864j_HardwareInit(void) {
  mt12864j_PinInit();
  mt12864_HardwareReset();
}

static void mt12864j_OnOffCtrl(uint8_t cmd) {
  Transaction(LCD_PINS_CS, false, cmd != 0 ? MT12864J_ON : MT12864J_OFF, DELAY_160NS);
}

static void mt12864j_SetStartLine(uint8_t line_num) {
  Transaction(LCD_PINS_CS, false, (uint8_t)(CMD_START_LINE | (line_num & 0x3F)), DELAY_160NS);
}

// Each controller keeps its own page, so output that may cross column 64 has to set it on both
// halves. Any crystal other than 0 means columns 64-127, and page 8 wraps to 0.
static void mt12864j_SetPage(uint8_t crystal, uint8_t page_num) {
  Transaction(crystal == 0 ? LCD_PIN_CS0 : LCD_PIN_CS1, false, (uint8_t)(CMD_SET_PAGE | (page_num & 0x07)),
              DELAY_160NS);
}

// Turns a screen column into a controller and its local column: 70 selects CS1 and sends 0x40 | 6
// = 0x46.
static void mt12864j_SetAddr(uint8_t addr) {
  Transaction(HalfOf(addr), false, (uint8_t)(CMD_SET_ADDR | (addr & 0x3F)), DELAY_226NS);
}

// Writes at the page set earlier, since only the column is sent here. Columns from 128 up are
// dropped, which cuts text at the right edge; without the test the mask in mt12864j_SetAddr would
// fold column 130 onto column 66.
static void mt12864j_WriteData(uint8_t data, uint8_t addr) {
  if (addr >= 128) return;
  mt12864j_SetAddr(addr);
  Transaction(HalfOf(addr), true, data, DELAY_160NS);
}

void mt12864j_Init(void) {
  mt12864j_HardwareInit();
  mt12864j_OnOffCtrl(1);
  mt12864j_SetEqData(0x00);
  mt12864j_SetStartLine(0);
}

// Fills all 8 pages of both halves with one byte, then leaves both controllers at page 0, column
// 0.
void mt12864j_SetEqData(uint8_t data) {
  mt12864j_SetAddr(0);
  for (uint8_t page = 0; page < 8; page++) {
    mt12864j_SetPage(0, page);
    for (uint8_t addr = 0; addr < 64; addr++) mt12864j_WriteData(data, addr);
  }
  mt12864j_SetAddr(64);
  for (uint8_t page = 0; page < 8; page++) {
    mt12864j_SetPage(1, page);
    for (uint8_t addr = 64; addr < 128; addr++) mt12864j_WriteData(data, addr);
  }
  mt12864j_SetAddr(0);
  mt12864j_SetPage(0, 0);
  mt12864j_SetAddr(64);
  mt12864j_SetPage(1, 0);
}

void mt12864j_SetEqDataToPage(uint8_t crystal, uint8_t page, uint8_t data) {
  const uint8_t first = crystal == 0 ? 0 : 64;
  mt12864j_SetPage(crystal, page);
  for (uint8_t i = 0; i < 64; i++) mt12864j_WriteData(data, (uint8_t)(first + i));
}

// stop_addr is exclusive: 10 to 12 writes columns 10 and 11, and equal bounds write nothing.
void mt12864j_SetEqDataToPageAddr(uint8_t page, uint8_t start_addr, uint8_t stop_addr, uint8_t data) {
  if (start_addr > stop_addr) return;
  if (start_addr < 64 && stop_addr < 64) {
    mt12864j_SetPage(0, page);
  } else if (start_addr >= 64 && stop_addr >= 64) {
    mt12864j_SetPage(1, page);
  } else {
    // Also taken for start 60 and stop 64, which writes only columns 60-63; the extra page command
    // does no harm to the picture.
    mt12864j_SetPage(0, page);
    mt12864j_SetPage(1, page);
  }
  mt12864j_SetAddr(start_addr);
  for (uint8_t addr = start_addr; addr < stop_addr; addr++) mt12864j_WriteData(data, addr);
}

void mt12864j_PrintChar(uint8_t page, uint8_t addr, uint8_t data, uint8_t show_mode) {
  // A glyph is FONT_WIDTH consecutive column bytes, found by the character code. The code is not
  // checked, so the font must have an entry for it.
  const uint8_t* glyph = &mt12864j_font.bytes[data * FONT_WIDTH];
  mt12864j_SetPage(0, page);
  mt12864j_SetPage(1, page);
  mt12864j_SetAddr(addr);
  for (uint8_t i = 0; i < FONT_WIDTH; i++) {
    // A nonzero show_mode inverts every pixel of the cell, background included.
    const uint8_t column = show_mode != 0 ? (uint8_t)~glyph[i] : glyph[i];
    mt12864j_WriteData(column, (uint8_t)(addr + i));
  }
}

// The length is capped at MT12864J_XSIZE, which bounds the scan of the string. Clearing comes
// before drawing, as the cleared range covers the text's own cells.
void mt12864j_PrintString(uint8_t page, uint8_t addr, const char* string, uint8_t show_mode) {
  if (string == 0) return;
  uint8_t n = 0;
  while (n < MT12864J_XSIZE && string[n] != 0) n++;
  // The cells of the text and one more become blank; an end bound that
  // wraps past 255 clears nothing.
  mt12864j_SetEqDataToPageAddr(page, addr, (uint8_t)(addr + FONT_WIDTH * n + FONT_WIDTH), 0x00);
  for (uint8_t i = 0; i < n; i++) {
    mt12864j_PrintChar(page, addr, (uint8_t)string[i], show_mode);
    addr = (uint8_t)(addr + FONT_WIDTH);
  }
}

void mt12864j_PrintNum(uint8_t page, uint8_t addr, uint32_t val, uint8_t show_mode) {
  uint8_t buf[MAX_NUM_CHAR_CNT];
  // uint2text puts the digits at the end of the range it is given and returns their count. For 205
  // it returns 3, and the string starts three bytes before the terminator. The last buffer byte is
  // held back for that terminator.
  const unsigned cnt = uint2text(val, buf, MAX_NUM_CHAR_CNT - 1);
  buf[MAX_NUM_CHAR_CNT - 1] = 0;
  mt12864j_PrintString(page, addr, (const char*)&buf[MAX_NUM_CHAR_CNT - 1 - cnt], show_mode);
}

// A page is 8 rows high, with one bit per row: y = 21 gives page 2 and bit 5, byte 0x20. The whole
// byte is replaced, so the other seven pixels of that column in the page go blank.
void mt12864j_Point(uint32_t x, uint32_t y) {
  const uint8_t page = (uint8_t)(y / 8);
  mt12864j_SetPage(0, page);
  mt12864j_SetPage(1, page);
  // A large x is capped at 0xFF, which mt12864j_WriteData drops; a bare cast would bring x = 256
  // back to column 0.
  mt12864j_WriteData((uint8_t)(1u << (y % 8)), x < 0xFF ? (uint8_t)x : 0xFF);
}

// Sends the complement of val: 0x0F goes out as 0xF0.
void mt12864j_Byte(uint8_t page, uint8_t addr, uint8_t val) {
  mt12864j_SetPage(0, page);
  mt12864j_SetPage(1, page);
  mt12864j_WriteData((uint8_t)~val, addr);
}
