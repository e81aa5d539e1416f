// The volume is mounted afresh for each file; the open file is never
// closed: every DFS_WriteFile leaves its directory entry current.
#include "log.h"

#include <string.h>

static unsigned int pstart;
static VOLINFO vol_info;
static DIRINFO dir_info;
// Scratch block shared by all the file-system calls here, so none of these functions may interrupt
// another.
static unsigned char sector[SECTOR_SIZE];
static FILEINFO log_file;
static unsigned char log_data[LOG_DATA_BUF_SIZE];
// Bytes waiting in log_data. Between calls it stays below LOG_DATA_BUF_SIZE, because LOG_WriteBin
// flushes as soon as the buffer fills.
static unsigned int log_data_pos;
// Stays 1 after any short or failed write until LOG_NewFile succeeds in opening the next file.
static unsigned int log_failed;

// Opens the log directory, creating it if it is missing; log_file serves only as a spare handle
// for the creation. The scratch pointer must be set before DFS_OpenDir uses it.
static uint32_t OpenLogDir(void) {
  dir_info.scratch = sector;
  uint32_t res = DFS_OpenDir(&vol_info, (const uint8_t*)LOG_DIR_LOGS, &dir_info);
  if (res == DFS_NOTFOUND) res = DFS_OpenFile(&vol_info, (const uint8_t*)LOG_DIR_LOGS, DFS_CREATEDIR, sector, &log_file);
  return res;
}

LOG_Result LOG_Init(void) {
  pstart = DFS_GetPtnStart(0, sector, 0, 0, 0, 0);
  if (pstart == DFS_ERRMISC) return LOG_NOPARTITION;
  if (DFS_GetVolInfo(0, sector, pstart, &vol_info) != 0) return LOG_VIERROR;
  return OpenLogDir() != 0 ? LOG_ROOTERROR : LOG_OK;
}

// Needs the volume that LOG_Init mounted. Bytes still cached for the previous file are discarded
// on success, so call LOG_FileSync before switching.
unsigned int LOG_NewFile(unsigned int pNum) {
  dir_info.scratch = sector;
  uint32_t res = DFS_OpenDir(&vol_info, (const uint8_t*)LOG_DIR_LOGS, &dir_info);
  if (res == DFS_NOTFOUND) {
    res = DFS_OpenFile(&vol_info, (const uint8_t*)LOG_DIR_LOGS, DFS_CREATEDIR, sector, &log_file);
    // Creating the directory does not fill dir_info, so it is opened once more.
    if (res == 0) res = DFS_OpenDir(&vol_info, (const uint8_t*)LOG_DIR_LOGS, &dir_info);
  }
  if (res != 0) return LOG_ERROR;
  char filename[sizeof LOG_FILENAME_TEMPLATE];
  fn_itoa(pNum, filename);
  char path[MAX_PATH];
  strcpy(path, LOG_DIR_PATH);
  strcat(path, filename);
  if (DFS_OpenFile(&vol_info, (const uint8_t*)path, DFS_WRITE, sector, &log_file) != 0) return LOG_CREATEERROR;
  memset(log_data, 0, sizeof log_data);
  log_data_pos = 0;
  log_failed = 0;
  return LOG_OK;
}

unsigned int LOG_FileSync(void) {
  uint32_t count = 0;
  // A full volume or a card refusing blocks writes less than the cache held.
  if (DFS_WriteFile(&log_file, sector, log_data, &count, log_data_pos) != DFS_OK || count != log_data_pos) log_failed = 1;
  // The cache is emptied even after a failure: lost bytes are not retried, and only LOG_Failed and
  // the returned count tell of them.
  log_data_pos = 0;
  return count;
}

unsigned int LOG_Pending(void) { return log_data_pos; }

unsigned int LOG_Failed(void) { return log_failed; }

unsigned int LOG_WriteBin(const void* buf, unsigned int len) {
  const unsigned char* src = (const unsigned char*)buf;
  // Anything beyond one buffer length is cut off, and the return value shows how much was taken.
  // The limit also ensures that what remains after a flush fits.
  if (len > LOG_DATA_BUF_SIZE) len = LOG_DATA_BUF_SIZE;
  // With 10 bytes free, a 30-byte write fills those 10, flushes the full buffer and leaves 20 at
  // its start. An exact fit flushes at once and leaves nothing.
  if (log_data_pos + len >= LOG_DATA_BUF_SIZE) {
    const unsigned int first = LOG_DATA_BUF_SIZE - log_data_pos;
    memcpy(log_data + log_data_pos, src, first);
    log_data_pos = LOG_DATA_BUF_SIZE;
    LOG_FileSync();
    memcpy(log_data, src + first, len - first);
    log_data_pos = len - first;
  } else {
    memcpy(log_data + log_data_pos, src, len);
    log_data_pos += len;
  }
  return len;
}

unsigned int LOG_WriteStr(const char* str) { return LOG_WriteBin(str, (unsigned int)strlen(str)); }

unsigned char numlenu(unsigned int num) {
  unsigned char n = 1;
  while (num >= 10) {
    num /= 10;
    n++;
  }
  return n;
}

unsigned char numlen(int num) {
  // Subtracting as unsigned gives the right magnitude even for the lowest int, which cannot be
  // negated; its length is 11 with the sign.
  if (num < 0) return (unsigned char)(numlenu(0u - (unsigned int)num) + 1);
  return numlenu((unsigned int)num);
}

void LOG_WriteInt(int num) {
  char text[12];
  const unsigned char len = numlen(num);
  unsigned int mag = num < 0 ? 0u - (unsigned int)num : (unsigned int)num;
  // For a negative number the last pass puts a 0 in the sign's place: -42 is built as 042, then
  // the first character becomes the minus.
  for (int i = len - 1; i >= 0; i--) {
    text[i] = (char)('0' + mag % 10);
    mag /= 10;
  }
  if (num < 0) text[0] = '-';
  LOG_WriteBin(text, len);
}

void LOG_WriteIntU(unsigned int num) {
  char text[10];
  const unsigned char len = numlenu(num);
  for (int i = len - 1; i >= 0; i--) {
    text[i] = (char)('0' + num % 10);
    num /= 10;
  }
  LOG_WriteBin(text, len);
}

// num is the value scaled by ten to the power of decimals: 1234 with 2 gives 12.34, and 5 with 3
// gives 0.005. Zero is written as 0.0 whatever decimals says.
void LOG_WriteIntF(unsigned int num, unsigned char decimals) {
  if (num == 0) {
    LOG_WriteBin("0.0", 3);
    return;
  }
  // Built from the right: the fraction digits (zeros once the number runs
  // out), the point, then the integer part ("0" when nothing is left).
  if (decimals > 20) decimals = 20;
  char text[24];
  unsigned int pos = sizeof text;
  for (unsigned char i = 0; i < decimals; i++) {
    text[--pos] = (char)('0' + num % 10);
    num /= 10;
  }
  text[--pos] = '.';
  if (num == 0 && decimals != 0) text[--pos] = '0';
  while (num != 0) {
    text[--pos] = (char)('0' + num % 10);
    num /= 10;
  }
  LOG_WriteBin(text + pos, (unsigned int)(sizeof text - pos));
}

// Writes exactly two characters and no terminator; higher digits are dropped, so 123 gives 23.
static void Two(char* out, unsigned int v) {
  out[0] = (char)('0' + (v / 10) % 10);
  out[1] = (char)('0' + v % 10);
}

static void WriteTriple(unsigned int a, unsigned int b, unsigned int c, char sep) {
  char text[8];
  Two(text, a);
  text[2] = sep;
  Two(text + 3, b);
  text[5] = sep;
  Two(text + 6, c);
  LOG_WriteBin(text, 8);
}

void LOG_WriteDate(unsigned char day, unsigned char month, unsigned char year) { WriteTriple(day, month, year, '.'); }

void LOG_WriteTime(unsigned char hours, unsigned char minutes, unsigned char seconds) {
  WriteTriple(hours, minutes, seconds, ':');
}

// time is seconds since midnight and date is a number in day, month, year order. 75660 and
// 10062016 with tz 3 give 2016-06-10T21:01:00+0300. The century is fixed, so years must lie in
// 2000 to 2099, and tz counts whole hours.
void LOG_WriteDateTimeTZ(unsigned int time, unsigned int date, signed char tz) {
  char text[24];
  text[0] = '2';
  text[1] = '0';
  Two(text + 2, date % 10000 - 2000);
  text[4] = '-';
  Two(text + 5, (date % 1000000) / 10000);
  text[7] = '-';
  Two(text + 8, date / 1000000);
  text[10] = 'T';
  Two(text + 11, time / 3600);
  text[13] = ':';
  Two(text + 14, (time / 60) % 60);
  text[16] = ':';
  Two(text + 17, time % 60);
  unsigned int len;
  if (tz == 0) {
    text[19] = 'Z';
    len = 20;
  } else {
    text[19] = tz > 0 ? '+' : '-';
    Two(text + 20, (unsigned int)(tz > 0 ? tz : -tz));
    text[22] = '0';
    text[23] = '0';
    len = 24;
  }
  LOG_WriteBin(text, len);
}

// filename needs room for the whole template with its terminator. Digits go in from position 7
// back to 3: 42 changes only the last two places, and 123456 keeps just 23456.
void fn_itoa(unsigned int num, char* filename) {
  memcpy(filename, LOG_FILENAME_TEMPLATE, sizeof LOG_FILENAME_TEMPLATE);
  for (int pos = 7; num != 0 && pos > 2; pos--) {
    filename[pos] = (char)('0' + num % 10);
    num /= 10;
  }
}

// Stops at the first character that is not a digit, so a name without leading digits gives 0.
unsigned int fn_atoi(const char* filename) {
  unsigned int v = 0;
  while (*filename >= '0' && *filename <= '9') v = v * 10 + (unsigned int)(*filename++ - '0');
  return v;
}
