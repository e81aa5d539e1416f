// Start-up of the function board KVR-BRAVIK-FUNC and its screens' openers.
#pragma once
#include <stdint.h>

#define WND_ID_FUNC 21
#define WND_ID_MAIN_FUNC 22
#define WND_ID_RTC 23
#define WND_ID_MRAM 26
#define WND_ID_FRAM 27
#define WND_ID_EEPROM 28
#define WND_ID_SFLASH 29
#define WND_ID_WRITE_PAGE 30
#define WND_ID_READ_PAGE 31
#define WND_ID_MICROSD 32
#define WND_ID_SD_INFO 33
#define WND_ID_CURRENT_SENS 34
#define WND_ID_MCP23S18 35

// Decoder, SPI bus, I2C bus, alarm hold-off, barometer, expander, DS1339
// (a year of 00 sets it to 10.06.16 21:01:00); always 0.
unsigned char func_Init(void);
// The function-board main menu: its own entry first, then the standard ones.
void wnd_MainFUNC(void);
// Board functions: live temperature and pressure, the chips' screens.
void wnd_func(void);
void wnd_rtc(void);
void wnd_mcp23s18(void);
void wnd_current_sens(void);
// Byte tests of the memories (address 100 until the address is edited).
void wnd_mram(void);
void wnd_fram(void);
void wnd_eeprom(void);
// Serial flash: identifier and a text page per sector.
void wnd_sflash(void);
void wnd_write_page(unsigned char sector);
void wnd_read_page(unsigned char sector);
// microSD card: its registers, the test file of the last samples.
void wnd_microsd(void);
void wnd_sd_info(void);
// The card's TRAN_SPEED byte in whole MHz.
unsigned int sd_MaxBusClkMHz(uint32_t tran_speed);
// For screens that handle every event: BTN_LEFT or Esc closes the top window.
void func_CloseOnBack(uint32_t code, uint32_t data);
