// Sampler restart and the test file on the card.
#include "itmr.h"
#include "log.h"
#include "sdcard.h"
#include "wdt.h"

static uint32_t stime;
static unsigned char increment;

void clear_log_loop(void) {
  stime = itmr_GetTick();
  increment = 0;
}

unsigned char SD_Make_File_At(const TTime* time, unsigned int* time_buf, unsigned short* temp_buf,
                              unsigned short* pres_buf) {
  LOG_NewFile((unsigned int)(time->min * 100 + time->sec));
  LOG_WriteStr("-------TEST FILE--------\r\n");
  LOG_WriteStr("Date:");
  LOG_WriteInt(time->date);
  LOG_WriteStr(".");
  LOG_WriteInt(time->month);
  LOG_WriteStr(".");
  LOG_WriteInt(time->year);
  LOG_WriteStr("\r\n");
  LOG_WriteStr("Time(ds1339)   ");
  LOG_WriteStr("Temper.  ");
  LOG_WriteStr("Pressure");
  LOG_WriteStr("\r\n");
  wdt_ReLoad();
  for (int i = 0; i < 10; i++) {
    const unsigned int t = time_buf[i];
    LOG_WriteInt((int)(t / 10000));
    LOG_WriteStr(":");
    LOG_WriteInt((int)(t / 100 % 100));
    LOG_WriteStr(":");
    LOG_WriteInt((int)(t % 100));
    LOG_WriteStr("          ");
    LOG_WriteInt(temp_buf[i] / 1000);
    LOG_WriteStr(".");
    LOG_WriteInt(temp_buf[i] % 1000);
    LOG_WriteStr("   ");
    LOG_WriteInt(pres_buf[i]);
    LOG_WriteStr("\r\n");
    wdt_ReLoad();
  }
  LOG_WriteStr("----------End----------\r\n");
  LOG_FileSync();
  return 1;
}
