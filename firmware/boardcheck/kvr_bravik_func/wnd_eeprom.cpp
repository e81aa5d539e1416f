// M95M02 EEPROM test window: one byte at a time at an address from 0 to
// 100 ("EEPROM:" itself does nothing).
#include "M95M02.h"
#include "func_main.h"
#include "mem_wnd.h"

// Declared early because the definitions form a ring: Wnd names EventProc, which uses Mem, which
// points back to Wnd.
static bool EventProc(uint32_t code, uint32_t data);

static TWENumEdit address = MEMWND_ADDRESS_EDIT;

BEGIN_WE_TABLE(Elems)
  DEFINE_WE(WET_BUTTON, 0, 0, 0, "EEPROM:", NULL)
  DEFINE_WE(WET_BUTTON, 0, 1, 0, "Чтение из памяти", NULL)
  DEFINE_WE(WET_BUTTON, 0, 2, 0, "Стирание памяти", NULL)
  DEFINE_WE(WET_BUTTON, 0, 3, 0, "Запись в память", NULL)
  DEFINE_WE(WET_BUTTON, 0, 4, 0, "Ген. сл. число", NULL)
  DEFINE_WE(WET_NUM_EDIT, 0, 5, 0, "Адрес", &address)
END_WE_TABLE()

static void WriteByte(unsigned char byte, unsigned int addr) { M95M02_write(addr, byte); }

static TWnd Wnd = {WND_ID_EEPROM, Elems, EventProc, 0, 0, 0, false, NULL};
// The 1 is the element number of the read entry, as element 0 is the title. WriteByte stands in
// for M95M02_write because this table passes the byte first, the driver the address first.
static TMemByteWnd Mem = {&Wnd, &address, 1, M95M02_read, WriteByte, MEMWND_ADDRESS_VAL, 0, 0};

static bool EventProc(uint32_t code, uint32_t data) { return memwnd_Event(&Mem, code); }

void wnd_eeprom(void) { console_OpenWnd(&Wnd); }
