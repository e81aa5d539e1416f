// NAND flash test window: read the chip's ID, erase a block, write a test
// page (a random byte, the latest ADC reading as text, date and time) and
// read it back, three screens of one second each on rows 6 and 7.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "adc.h"
#include "console.h"
#include "disp.h"
#include "itmr.h"
#include "nand_flash.h"
#include "rtc.h"
#include "wnds.h"

#define NF_ERASED 0xFF
#define NF_ADC_POS 1
#define NF_ADC_LEN 32
#define NF_DATE_POS 34
#define BLOCK_MASK 0xFFF
#define SHOW_TIME 1000

enum { NE_ID, NE_READ, NE_ERASE, NE_WRITE, NE_RANDOM };

static unsigned int block = 1;  // column argument of read, write and erase
static unsigned int page = 1;   // row argument
static unsigned char nand_type;
static unsigned char generated_num;
static unsigned int i;
static char ADCRes[NF_ADC_LEN];
static unsigned char NF_mem_data[NF_data_size];
static TTime CurTime;
static unsigned int sample;

static bool EventProc(uint32_t code, uint32_t data);

BEGIN_WE_TABLE(ElemTable)
  DEFINE_WE(WET_BUTTON, 0, 0, 0, "NAND ID:", NULL)
  DEFINE_WE(WET_BUTTON, 0, 1, 0, "Чтение из памяти", NULL)
  DEFINE_WE(WET_BUTTON, 0, 2, 0, "Стирание памяти", NULL)
  DEFINE_WE(WET_BUTTON, 0, 3, 0, "Запись в память", NULL)
  DEFINE_WE(WET_BUTTON, 0, 4, 0, "Ген. сл. число", NULL)
END_WE_TABLE()

static TWnd Wnd = {WND_ID_NAND, ElemTable, EventProc, 0, 0, 0, false, NULL};

unsigned char nand_flash_type(void) { return (nand_flash_ReadID() >> 24) == 0xF1 ? 0 : 1; }

int write_operation(void) {
  CurTime = rtc_GetTime();
  nand_flash_BlockErase(block, page, nand_type);
  if (nand_flash_ReadStatus() == 1) {
    block = (block + 1) & BLOCK_MASK;
    nand_flash_BlockErase(block, page, nand_type);
  }
  itmr_Delay(10);
  NF_mem_data[0] = generated_num;
  for (i = 0; i < NF_ADC_LEN; i++) NF_mem_data[NF_ADC_POS + i] = (unsigned char)ADCRes[i];
  NF_mem_data[NF_DATE_POS] = (unsigned char)CurTime.date;
  NF_mem_data[NF_DATE_POS + 1] = (unsigned char)CurTime.month;
  NF_mem_data[NF_DATE_POS + 2] = (unsigned char)(CurTime.year - 2000);
  NF_mem_data[NF_DATE_POS + 3] = (unsigned char)CurTime.hour;
  NF_mem_data[NF_DATE_POS + 4] = (unsigned char)CurTime.min;
  nand_flash_WritePage(block, page, NF_mem_data, NF_data_size, nand_type);
  if (nand_flash_ReadStatus() == 1) block = block + 1;
  for (i = 0; i < NF_data_size; i++) NF_mem_data[i] = NF_ERASED;
  return 1;
}

int read_operation(void) {
  char text[24];
  // The stored text need not end within its 32 bytes: one more for the terminator.
  char adc_text[NF_ADC_LEN + 1];
  snprintf(text, sizeof text, "NF Случ.: %d", NF_mem_data[0] == NF_ERASED ? 0 : NF_mem_data[0]);
  disp_ShowStr(0, 6, text);
  itmr_Delay(SHOW_TIME);
  if (NF_mem_data[NF_ADC_POS] != NF_ERASED) {
    disp_ShowStr(0, 6, "NF ");
    for (i = 0; i < NF_ADC_LEN; i++) adc_text[i] = (char)NF_mem_data[NF_ADC_POS + i];
    adc_text[NF_ADC_LEN] = 0;
    disp_ShowStr(4, 6, adc_text);
  } else {
    snprintf(text, sizeof text, "NF АЦП: %d", 0);
    disp_ShowStr(0, 6, text);
  }
  itmr_Delay(SHOW_TIME);
  if (NF_mem_data[NF_DATE_POS] != NF_ERASED) {
    snprintf(text, sizeof text, "NF Дата: %d.0%d.%d ", NF_mem_data[NF_DATE_POS], NF_mem_data[NF_DATE_POS + 1],
             NF_mem_data[NF_DATE_POS + 2]);
    disp_ShowStr(0, 6, text);
    snprintf(text, sizeof text, "NF Время: %d : %d", NF_mem_data[NF_DATE_POS + 3], NF_mem_data[NF_DATE_POS + 4]);
    disp_ShowStr(0, 7, text);
  } else {
    snprintf(text, sizeof text, "NF Время: %d", 0);
    disp_ShowStr(0, 6, text);
    disp_ShowStr(0, 7, "                    ");
  }
  itmr_Delay(SHOW_TIME);
  return 1;
}

static void ElemAct(void) {
  char text[16];
  switch (Wnd.cur_elem) {
    case NE_ID:
      snprintf(text, sizeof text, " %x", nand_flash_ReadID());
      disp_ShowStr(10, 0, text);
      break;
    case NE_READ:
      nand_flash_ReadPage(block, page, NF_mem_data, NF_data_size, nand_type);
      read_operation();
      break;
    case NE_ERASE:
      nand_flash_BlockErase(block, page, nand_type);
      if (nand_flash_ReadStatus() == 1) block = (block + 1) & BLOCK_MASK;
      break;
    case NE_WRITE:
      write_operation();
      break;
    case NE_RANDOM:
      srand(CurTime.msec);
      generated_num = (unsigned char)(rand() & 0xFF);
      snprintf(text, sizeof text, "%d", generated_num);
      disp_ShowStr(17, 4, text);
      break;
    default:
      break;
  }
}

// Returns false throughout, so the console's default handling always follows.
static bool EventProc(uint32_t code, uint32_t data) {
  (void)data;
  CurTime = rtc_GetTime();
  if (code == WE_CYCLE) {
    if (adc_Work(&sample)) {
      const float percent = (float)sample * 100.0f / (float)adc_GetMaxVal();
      snprintf(ADCRes, sizeof ADCRes, "АЦП: %3.3f%%", (double)percent);
      disp_ShowStr(0, 5, ADCRes);
    }
  } else if (code == WE_ELEM_ACT) {
    ElemAct();
  }
  return false;
}

void wnd_NAND(void) {
  console_OpenWnd(&Wnd);
  nand_flash_Init();
  (void)nand_flash_ReadID();
  for (i = 0; i < NF_data_size; i++) NF_mem_data[i] = NF_ERASED;
  nand_type = nand_flash_type();
  // At opening the column argument is the page and the row the block, the other way round from later calls.
  nand_flash_ReadPage(page, block, NF_mem_data, NF_data_size, nand_type);
}
