// Log files on the SD card's FAT volume: mounting, the directory KVR_FUNC,
// files TESTnnnn.LOG, a 512-byte write cache and text formatters.
#pragma once
#include <stdint.h>

#include "dosfs.h"

#define LOG_DIR_LOGS "KVR_FUNC"
#define LOG_DIR_PATH "KVR_FUNC/"
#define LOG_FILENAME_TEMPLATE "TEST00000.LOG"
#define LOG_FILE_EXTENSION ".LOG"
#define LOG_DATA_BUF_SIZE SECTOR_SIZE

typedef enum {
  LOG_OK = 0,
  LOG_NOPARTITION = 1,
  LOG_VIERROR = 2,
  LOG_ROOTERROR = 3,
  LOG_CREATEERROR = 4,
  LOG_ERROR = 255,
} LOG_Result;

LOG_Result LOG_Init(void);
unsigned int LOG_NewFile(unsigned int pNum);
unsigned int LOG_FileSync(void);
unsigned int LOG_WriteBin(const void* buf, unsigned int len);
unsigned int LOG_WriteStr(const char* str);
void LOG_WriteInt(int num);
void LOG_WriteIntU(unsigned int num);
void LOG_WriteIntF(unsigned int num, unsigned char decimals);
void LOG_WriteDate(unsigned char day, unsigned char month, unsigned char year);
void LOG_WriteTime(unsigned char hours, unsigned char minutes, unsigned char seconds);
void LOG_WriteDateTimeTZ(unsigned int time, unsigned int date, signed char tz);
unsigned char numlen(int num);
unsigned char numlenu(unsigned int num);
void fn_itoa(unsigned int num, char* filename);
unsigned int fn_atoi(const char* filename);
// Bytes waiting in the cache.
unsigned int LOG_Pending(void);
// 1 when a write of the open file came up short since LOG_NewFile.
unsigned int LOG_Failed(void);
