// Serial-flash test window: the chip's identifier, and a text page per
// sector (0..100, used from its first edit on; sector 100 until then): typed
// on the PS/2 keyboard, stored when the entry window closes (the sector is
// erased first, so an empty entry leaves an empty page), shown again.
#include <stdio.h>

#include "button.h"
#include "disp.h"
#include "func_main.h"
#include "keyboard.h"
#include "mem_wnd.h"
#include "sflash.h"

#define PAGE_SIZE 255
#define PAGE_ERASED 0xFF

enum { SE_ID, SE_READ, SE_ERASE, SE_WRITE, SE_SECTOR };

static bool EventProc(uint32_t code, uint32_t data);
static bool WritePageProc(uint32_t code, uint32_t data);
static bool ReadPageProc(uint32_t code, uint32_t data);

static TWENumEdit address = MEMWND_ADDRESS_EDIT;
static unsigned char address_val = MEMWND_ADDRESS_VAL;

BEGIN_WE_TABLE(Elems)
  DEFINE_WE(WET_BUTTON, 0, 0, 0, "SFLASH ID:", NULL)
  DEFINE_WE(WET_BUTTON, 0, 1, 0, "Чтение страницы", NULL)
  DEFINE_WE(WET_BUTTON, 0, 2, 0, "Очистить страницу", NULL)
  DEFINE_WE(WET_BUTTON, 0, 3, 0, "Записать страницу", NULL)
  DEFINE_WE(WET_NUM_EDIT, 0, 4, 0, "Сектор", &address)
END_WE_TABLE()

static TWnd Wnd = {WND_ID_SFLASH, Elems, EventProc, 0, 0, 0, false, NULL};
static TWnd WritePageWnd = {WND_ID_WRITE_PAGE, NULL, WritePageProc, 0, 0, 0, false, NULL};
static TWnd ReadPageWnd = {WND_ID_READ_PAGE, NULL, ReadPageProc, 0, 0, 0, false, NULL};

// The text page of both text windows, without terminator: erased bytes end it.
static unsigned char pbuf[PAGE_SIZE];
static unsigned char i;
static unsigned short CurXPos, CurYPos;
static unsigned char page_address;

static bool IsBack(uint32_t code, uint32_t data) {
  return (code == WE_BUTTON && data == BTN_LEFT) || (code == WE_KEYS && data == KEY_ESC);
}

// Echo from row 1 in columns 0..18; past row 6 one character lands on row 7
// and the next ones go back to row 1, the column kept.
static void ShowNext(unsigned char ch) {
  if (disp_YSize() <= CurYPos) {
    CurYPos = 1;
  } else if (disp_XSize() - 1 <= CurXPos) {
    CurXPos = 0;
    CurYPos++;
  }
  disp_ShowChar(CurXPos, CurYPos, ch);
  CurXPos++;
}

static bool WritePageProc(uint32_t code, uint32_t data) {
  if (code == WE_DRAW && data == 0) {
    disp_ShowStr(0, 0, "Вводите текст");
    disp_ShowStr(0, 1, "Он будет сохранен");
    disp_ShowStr(0, 2, "в выбранный сектор");
    disp_ShowStr(0, 3, "Flash-памяти");
  } else if (IsBack(code, data)) {
    // A sector that did not erase (a failed or absent chip) is not
    // programmed: one bounded wait, and the window closes as after any store.
    if (sFLASH_EraseSector(page_address)) sFLASH_WriteBuffer(pbuf, page_address, i);
    console_CloseWnd(0);
  } else if (code == WE_KEYS && i < PAGE_SIZE) {
    // A full page takes no more keys: they are neither stored nor shown.
    pbuf[i] = static_cast<unsigned char>(data);
    i++;
    ShowNext(static_cast<unsigned char>(data));
  }
  return true;
}

static bool ReadPageProc(uint32_t code, uint32_t data) {
  if (code == WE_DRAW && data == 0) {
    CurXPos = 0;
    CurYPos = 1;
    for (i = 0; i < PAGE_SIZE && pbuf[i] != PAGE_ERASED; i++) ShowNext(pbuf[i]);
  } else if (IsBack(code, data)) {
    console_CloseWnd(0);
  }
  return true;
}

void wnd_write_page(unsigned char sector) {
  page_address = sector;
  CurXPos = 0;
  CurYPos = 1;
  console_OpenWnd(&WritePageWnd);
  i = 0;
}

void wnd_read_page(unsigned char sector) {
  CurXPos = 0;
  CurYPos = 1;
  sFLASH_ReadBuffer(pbuf, sector, PAGE_SIZE);
  console_OpenWnd(&ReadPageWnd);
}

static bool EventProc(uint32_t code, uint32_t data) {
  if (code == WE_ELEM_ACT) {
    switch (Wnd.cur_elem) {
      case SE_ID: {
        char text[16];
        snprintf(text, sizeof text, "%x", sFLASH_ReadID());
        disp_ShowStr(12, 0, text);
        break;
      }
      case SE_READ: wnd_read_page(address_val); break;
      case SE_ERASE: sFLASH_EraseSector(address_val); break;
      case SE_WRITE: wnd_write_page(address_val); break;
      default: break;
    }
  } else if (code == WE_EDIT_END && Wnd.cur_elem == SE_SECTOR) {
    address_val = memwnd_EditedAddress(&address);
  }
  return false;
}

void wnd_sflash(void) {
  keyboard_Init();
  console_OpenWnd(&Wnd);
}
