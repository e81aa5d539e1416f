// microSD card in SPI mode on SSP1, decoder output 8: initialisation of SD
// version 1, SD version 2 (standard capacity and SDHC) and MMC cards, CSD
// and CID, single 512-byte blocks with CRC16, diagnostics, and the test
// file on the card's FAT volume.
#pragma once
#include <stdint.h>

#include "multiplexer.h"
#include "rtc.h"

#define SDCARD_CS_L() MICROSD_CS
#define SDCARD_CS_H() MULTI_CS_HIGH

typedef enum {
  SDR_Success = 0,
  SDR_Timeout = 1,
  SDR_CRCError = 2,
  SDR_ReadError = 3,
  SDR_WriteError = 4,
  SDR_WriteErrorInternal = 5,
  SDR_Unsupported = 6,
  SDR_BadResponse = 7,
  SDR_SetBlockSizeFailed = 8,
  SDR_UnknownCard = 9,
  SDR_NoResponse = 10,
  SDR_AddrError = 11,
  SDR_WriteCRCError = 12,
} SDResult_TypeDef;

typedef enum : uint8_t {
  SDCT_UNKNOWN = 0,
  SDCT_SDSC_V1 = 1,
  SDCT_SDSC_V2 = 2,
  SDCT_MMC = 3,
  SDCT_SDHC = 4,
} SDCardType_TypeDef;

typedef enum { SD_R1 = 1, SD_R1b = 2, SD_R2 = 3, SD_R3 = 4, SD_R7 = 5 } SDCmdResp_TypeDef;

typedef struct {
  SDCardType_TypeDef CardType;
  uint32_t CardCapacity;  // KiB, for every card type
  uint32_t CardBlockSize;
  uint32_t CardMaxBusClkFreq;  // raw TRAN_SPEED byte
  uint8_t CSD[16];
  uint8_t CID[16];
  uint8_t CardCSDVer;
} SDCard_TypeDef;

// Commands
#define SD_CMD_GO_IDLE_STATE 0
#define SD_CMD_SEND_OP_COND 1
#define SD_CMD_ALL_SEND_CID 2
#define SD_CMD_SEND_RELATIVE_ADDR 3
#define SD_CMD_SET_DSR 4
#define SD_CMD_SWITCH_FUNC 6
#define SD_CMD_SELECT_DESELECT_CARD 7
#define SD_CMD_HS_SEND_EXT_CSD 8
#define SD_CMD_SEND_CSD 9
#define SD_CMD_SEND_CID 10
#define SD_CMD_STOP_TRANSMISSION 12
#define SD_CMD_SEND_STATUS 13
#define SD_CMD_GO_INACTIVE_STATE 15
#define SD_CMD_SET_BLOCKLEN 16
#define SD_CMD_READ_SINGLE_BLOCK 17
#define SD_CMD_READ_MULT_BLOCK 18
#define SD_CMD_SET_BLOCK_COUNT 23
#define SD_CMD_WRITE_SINGLE_BLOCK 24
#define SD_CMD_WRITE_MULT_BLOCK 25
#define SD_CMD_PROG_CSD 27
#define SD_CMD_SET_WRITE_PROT 28
#define SD_CMD_CLR_WRITE_PROT 29
#define SD_CMD_SEND_WRITE_PROT 30
#define SD_CMD_SD_ERASE_GRP_START 32
#define SD_CMD_SD_ERASE_GRP_END 33
#define SD_CMD_ERASE 38
#define SD_CMD_SD_APP_OP_COND 41
#define SD_CMD_LOCK_UNLOCK 42
#define SD_CMD_APP_CMD 55
#define SD_CMD_GEN_CMD 56
#define SD_CMD_READ_OCR 58
#define SD_CMD_CRC_ON_OFF 59
#define SD_CHECK_PATTERN 0x1AA

// Tokens
#define SD_TOKEN_START_BLOCK 0xFE
#define SD_TOKEN_DATA_ACCEPTED 0x05
#define SD_TOKEN_WRITE_CRC_ERROR 0x0B
#define SD_TOKEN_WRITE_ERROR 0x0D
#define SD_TOKEN_READ_RANGE_ERROR 0x08

// R1 bits
#define SD_R1_IDLE 0x01
#define SD_R1_ERASE_RESET 0x02
#define SD_R1_ILLEGAL_CMD 0x04
#define SD_R1_CRC_ERROR 0x08
#define SD_R1_ERASE_SEQ_ERROR 0x10
#define SD_R1_ADDR_ERROR 0x20
#define SD_R1_PARAM_ERROR 0x40

// The whole of SD_Init gives up after this long (no card, or a card that
// never leaves the idle state), well inside the watchdog's 6.5 s.
#define SD_INIT_TIMEOUT_MS 2000
// Cards above this size (KiB: 32 GB) are SDXC, with the longer write time-out.
#define SD_SDHC_MAX_KIB (32UL * 1024 * 1024)

extern SDCard_TypeDef SDCard;
extern uint8_t SD_sector[512];
extern uint16_t CRC_rcv, CRC_loc;

SDResult_TypeDef SD_Init(void);
SDResult_TypeDef SD_Cmd(uint8_t cmd, uint32_t arg, SDCmdResp_TypeDef resp_type, uint8_t* resp);
SDResult_TypeDef SD_ReadReg(uint8_t* buf, uint16_t length);
SDResult_TypeDef SD_ReadCSD(void);
SDResult_TypeDef SD_ReadCID(void);
SDResult_TypeDef SD_ReadBlock(uint32_t addr, uint8_t* pBuf, uint32_t len);
SDResult_TypeDef SD_WriteBlock(uint32_t addr, const uint8_t* pBuf, uint32_t len);
// One 512-byte sector by its number, on every card type and size: an SDHC
// card gets the number, the others its byte address; a sector past the
// card's end (from the CSD, read once after SD_Init) gives SDR_AddrError.
SDResult_TypeDef SD_ReadSector(uint32_t sector, uint8_t* pBuf);
SDResult_TypeDef SD_WriteSector(uint32_t sector, const uint8_t* pBuf);
SDCard_TypeDef sd_version(void);
void SD_TEST(void);
void sd_info(void);

uint8_t CRC7_one(uint8_t crcIn, uint8_t data);
uint8_t CRC7_buf(const uint8_t* pBuf, uint8_t len);
uint16_t CRC16_one(uint16_t crcIn, uint8_t data);
uint16_t CRC16_buf(const uint8_t* pBuf, uint16_t len);
void SD_WriteBuf(const uint8_t* pBuf, uint16_t len);
void SD_ReadBuf(uint8_t* pBuf, uint16_t len);

// Test file: sampler restart and the file itself (1 written, 0 failed).
void clear_log_loop(void);
void log_loop(unsigned int* time_buf, unsigned short* temp_buf, unsigned short* pres_buf);
unsigned char SD_Make_File(unsigned int* time_buf, unsigned short* temp_buf, unsigned short* pres_buf);
// The file after mounting, for the DS1339 time given: TESTmmss.LOG in
// KVR_FUNC, the header, the ten sample lines, the end line.
unsigned char SD_Make_File_At(const TTime* time, unsigned int* time_buf, unsigned short* temp_buf,
                              unsigned short* pres_buf);
