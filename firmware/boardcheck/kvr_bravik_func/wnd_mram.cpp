// MRAM test window: one byte at a time at an address from 0 to 100.
#include "func_main.h"
#include "mem_wnd.h"
#include "mram.h"

static bool EventProc(uint32_t code, uint32_t data);

static TWENumEdit address = MEMWND_ADDRESS_EDIT;

BEGIN_WE_TABLE(Elems)
  DEFINE_WE(WET_BUTTON, 0, 0, 0, "Чтение из памяти", NULL)
  DEFINE_WE(WET_BUTTON, 0, 1, 0, "Стирание памяти", NULL)
  DEFINE_WE(WET_BUTTON, 0, 2, 0, "Запись в память", NULL)
  DEFINE_WE(WET_BUTTON, 0, 3, 0, "Ген. сл. число", NULL)
  DEFINE_WE(WET_NUM_EDIT, 0, 4, 0, "Адрес", &address)
END_WE_TABLE()

static TWnd Wnd = {WND_ID_MRAM, Elems, EventProc, 0, 0, 0, false, NULL};
// The 0 is the element number of the read entry: this table has no title row, so the byte entries
// start at the top.
static TMemByteWnd Mem = {&Wnd, &address, 0, mram_ReadByte, mram_WriteByte, MEMWND_ADDRESS_VAL, 0, 0};

// All the work is done by memwnd_Event, which reaches the window, the address editor and the
// MRAM's two access functions through Mem.
static bool EventProc(uint32_t code, uint32_t data) { return memwnd_Event(&Mem, code); }

void wnd_mram(void) { console_OpenWnd(&Wnd); }
