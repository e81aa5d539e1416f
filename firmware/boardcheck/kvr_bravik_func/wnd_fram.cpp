// F-RAM test window: the chip's identifier, and one byte at a time at an
// address from 0 to 100.
#include <stdio.h>

#include "disp.h"
#include "fram.h"
#include "func_main.h"
#include "mem_wnd.h"

static bool EventProc(uint32_t code, uint32_t data);

static TWENumEdit address = MEMWND_ADDRESS_EDIT;

BEGIN_WE_TABLE(Elems)
  DEFINE_WE(WET_BUTTON, 0, 0, 0, "FRAM ID:", NULL)
  DEFINE_WE(WET_BUTTON, 0, 1, 0, "Чтение из памяти", NULL)
  DEFINE_WE(WET_BUTTON, 0, 2, 0, "Стирание памяти", NULL)
  DEFINE_WE(WET_BUTTON, 0, 3, 0, "Запись в память", NULL)
  DEFINE_WE(WET_BUTTON, 0, 4, 0, "Ген. сл. число", NULL)
  DEFINE_WE(WET_NUM_EDIT, 0, 5, 0, "Адрес", &address)
END_WE_TABLE()

static TWnd Wnd = {WND_ID_FRAM, Elems, EventProc, 0, 0, 0, false, NULL};
// The 1 matches the read entry's place in Elems, after the identifier row; inserting a row above
// it means changing this number too.
static TMemByteWnd Mem = {&Wnd, &address, 1, fram_ReadByte, fram_WriteByte, MEMWND_ADDRESS_VAL, 0, 0};

// Element 0 is handled here, and then every event, that one included, goes on to memwnd_Event,
// which serves the byte entries and the address editor through Mem.
static bool EventProc(uint32_t code, uint32_t data) {
  if (code == WE_ELEM_ACT && Wnd.cur_elem == 0) {
    char text[16];
    snprintf(text, sizeof text, "%x", fram_id());
    disp_ShowStr(10, 0, text);
  }
  return memwnd_Event(&Mem, code);
}

void wnd_fram(void) { console_OpenWnd(&Wnd); }
