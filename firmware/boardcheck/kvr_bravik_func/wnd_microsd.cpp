// microSD screen: the card is initialised on opening (an absent card shows
// the error for about half a second and the screen closes); its entries
// show the card's registers or write the test file of the last ten samples
// into KVR_FUNC/.
#include <stdio.h>

#include "console.h"
#include "disp.h"
#include "func_main.h"
#include "itmr.h"
#include "log.h"
#include "misc.h"
#include "samples.h"
#include "sdcard.h"
#include "wdt.h"

static bool EventProc(uint32_t code, uint32_t data);
static bool InfoProc(uint32_t code, uint32_t data) { return false; }

BEGIN_WE_TABLE(Elems)
  DEFINE_WE(WET_BUTTON, 0, 0, 0, "Инф-я о карте", NULL)
  DEFINE_WE(WET_BUTTON, 0, 1, 0, "Создать файл", NULL)
END_WE_TABLE()

static TWnd Wnd = {WND_ID_MICROSD, Elems, EventProc, 0, 0, 0, false, NULL};
static TWnd InfoWnd = {WND_ID_SD_INFO, NULL, InfoProc, 0, 0, 0, false, NULL};

static void MakeFile(void) {
  disp_ShowStr(0, 4, "Подождите..........");
  disp_ShowStr(0, 5, "                  ");
  if (SD_Make_File(time_buf, temp_buf, pres_buf)) {
    char text[24];
    disp_ShowStr(0, 4, "Файл сохранен");
    snprintf(text, sizeof text, "В папку %s", LOG_DIR_PATH);
    disp_ShowStr(0, 5, text);
  }
  clear_log_loop();
}

static bool EventProc(uint32_t code, uint32_t data) {
  if (code == WE_ELEM_ACT) {
    if (Wnd.cur_elem == 0) wnd_sd_info();
    if (Wnd.cur_elem == 1) MakeFile();
  }
  return false;
}

void wnd_microsd(void) {
  const SDResult_TypeDef res = SD_Init();
  console_OpenWnd(&Wnd);
  if (res != SDR_Success) {
    disp_ShowStr(0, 0, "Ошибка!                ");
    disp_ShowStr(0, 1, "SD карта не отвечает");
    wdt_ReLoad();
    delay(10000000);
    console_CloseWnd(0);
  }
}

// TRAN_SPEED (CSD byte 3) in whole MHz: bits 2-0 the rate unit (100 kbit/s
// times a power of ten), bits 6-3 the time value in tenths (1.0 ... 8.0).
unsigned int sd_MaxBusClkMHz(uint32_t tran_speed) {
  static const uint8_t kTenths[16] = {0, 10, 12, 13, 15, 20, 25, 30, 35, 40, 45, 50, 55, 60, 70, 80};
  static const uint32_t kUnitKbit[8] = {100, 1000, 10000, 100000, 0, 0, 0, 0};
  return kTenths[(tran_speed >> 3) & 0x0F] * kUnitKbit[tran_speed & 7] / 10 / 1000;
}

// One row per register: "CSD: " and its first eight bytes in hex fill the
// 21 columns. They are the bytes that tell one card from another (CSD: its
// structure version, access times, bus speed, command classes and block
// length; CID: manufacturer, OEM and product name); size and clock have
// rows of their own, the whole registers go to UART1 (SD_TEST).
static void ShowRegister(uint16_t row, const char* name, const uint8_t* reg) {
  char text[24];
  snprintf(text, sizeof text, "%s: %02X%02X%02X%02X%02X%02X%02X%02X", name, reg[0], reg[1], reg[2], reg[3], reg[4],
           reg[5], reg[6], reg[7]);
  disp_ShowStr(0, row, text);
}

void wnd_sd_info(void) {
  char text[24];
  console_OpenWnd(&InfoWnd);
  itmr_Delay(100);
  const SDCard_TypeDef card = sd_version();
  snprintf(text, sizeof text, "Card version: %d", card.CardType);
  disp_ShowStr(0, 0, text);
  ShowRegister(1, "CSD", card.CSD);
  ShowRegister(2, "CID", card.CID);
  snprintf(text, sizeof text, "Max bus clk.: %u MHz", sd_MaxBusClkMHz(card.CardMaxBusClkFreq));
  disp_ShowStr(0, 3, text);
  // CardCapacity is in KiB for every card type (CSD version 1 and MMC too).
  snprintf(text, sizeof text, "Capacity: %u MB", (unsigned)(card.CardCapacity / 1024));
  disp_ShowStr(0, 4, text);
}
