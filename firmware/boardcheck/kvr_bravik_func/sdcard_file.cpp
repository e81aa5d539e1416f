// Sampler restart and the test file on the card.
#include "bmp085.h"
#include "ds1339_RTC.h"
#include "itmr.h"
#include "log.h"
#include "sdcard.h"
#include "wdt.h"

static uint32_t stime;
static unsigned char increment;
// Not reset by clear_log_loop, so a restart within the second last stored does not store it again.
static unsigned char prev_sec;

void clear_log_loop(void) {
  stime = itmr_GetTick();
  increment = 0;
}

// At most one sample per new DS1339 second, ten in all, after a pause of
// one second from clear_log_loop.
void log_loop(unsigned int* time_buf, unsigned short* temp_buf, unsigned short* pres_buf) {
  // The limit of ten also keeps increment inside the caller's buffers, which need ten entries
  // each.
  if (!itmr_IsTime(stime, 1000) || increment >= 10) return;
  const TTime t = ds1339_read_time();
  bmp085_read_temperature();
  // A reading of zero or less stores nothing and leaves prev_sec alone, so the same second can be
  // tried again.
  if (bmp085_read_temperature() <= 0) return;
  if (t.sec == prev_sec) return;
  // The time is packed as decimal hhmmss: 12:34:56 becomes 123456.
  time_buf[increment] = (unsigned int)(t.hour * 10000 + t.min * 100 + t.sec);
  temp_buf[increment] = (unsigned short)bmp085_read_temperature();
  pres_buf[increment] = (unsigned short)get_pressure_mmHg();
  increment++;
  prev_sec = (unsigned char)t.sec;
}

// Mounts the volume before reading the clock; a failed mount returns 0 and creates no file.
unsigned char SD_Make_File(unsigned int* time_buf, unsigned short* temp_buf, unsigned short* pres_buf) {
  if (LOG_Init() != LOG_OK) return 0;
  wdt_ReLoad();
  const TTime t = ds1339_read_time();
  return SD_Make_File_At(&t, time_buf, temp_buf, pres_buf);
}

// The file number comes from minutes and seconds, so 12:34 gives 1234. Ten lines are written
// whatever was sampled, so each buffer needs ten readable entries.
unsigned char SD_Make_File_At(const TTime* time, unsigned int* time_buf, unsigned short* temp_buf,
                              unsigned short* pres_buf) {
  // Without a file open the lines would go into the last file's entry.
  if (LOG_NewFile((unsigned int)(time->min * 100 + time->sec)) != LOG_OK) return 0;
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
    // Unpacks hhmmss: 123456 gives 12, then 1234 % 100 = 34, then 56.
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
    // Reloaded after every line, so the watchdog interval has to cover one line's writes, not the
    // whole table.
    wdt_ReLoad();
  }
  LOG_WriteStr("----------End----------\r\n");
  // Flushes the cache before LOG_Failed is asked, so a short write of the last bytes counts too.
  LOG_FileSync();
  return LOG_Failed() ? 0 : 1;
}
