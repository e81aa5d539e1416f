// SD card driver, SPI mode. Every wait is a bounded count of byte
// exchanges; while SD_Init runs, the whole initialisation is bounded too by
// SD_INIT_TIMEOUT_MS on the tick, because at the slow clock (one byte
// about 0.7 ms) the counts alone would add up to minutes without a card.
// The busy phase after a written block is bounded by time instead: the SD
// physical layer allows a card 250 ms per block (500 ms for SDXC), which a
// count of polls cannot promise at every bus clock.
#include "sdcard.h"

#include <stdio.h>
#include <string.h>

#include "disp.h"
#include "itmr.h"
#include "spi.h"
#include "uart.h"

// SD_Init sets the type, SD_ReadCSD the size and clock fields. CardType also decides how block
// addresses are sent.
SDCard_TypeDef SDCard;
uint8_t SD_sector[512];
uint16_t CRC_rcv, CRC_loc;

// True only while SD_Init talks to the card; at other times the poll counts alone limit a wait.
static bool InitActive;
static uint32_t InitStart;

static bool InitExpired(void) { return InitActive && itmr_IsTime(InitStart, SD_INIT_TIMEOUT_MS); }

// Keeps the CRC7 in bits 7..1 with bit 0 clear. 0x89 is the polynomial x^7 + x^3 + 1, lined up
// with the top bit being shifted out.
uint8_t CRC7_one(uint8_t crcIn, uint8_t data) {
  uint8_t crc = crcIn ^ data;
  for (int i = 0; i < 8; i++) {
    if (crc & 0x80) crc ^= 0x89;
    crc = (uint8_t)((crc & 0x7F) << 1);
  }
  return crc;
}

uint8_t CRC7_buf(const uint8_t* pBuf, uint8_t len) {
  uint8_t crc = 0;
  while (len--) crc = CRC7_one(crc, *pBuf++);
  return crc;
}

// One byte of the CRC-16 with polynomial 0x1021, computed without a table or bit loop. From crc 0
// and data 0x01 the steps give 0x0001, 0x1001 and then 0x1021.
uint16_t CRC16_one(uint16_t crcIn, uint8_t data) {
  uint16_t crc = (uint16_t)((crcIn >> 8) | (crcIn << 8));
  crc ^= data;
  crc ^= (uint16_t)((crc & 0xFF) >> 4);
  crc ^= (uint16_t)(crc << 12);
  crc ^= (uint16_t)((crc & 0xFF) << 5);
  return crc;
}

uint16_t CRC16_buf(const uint8_t* pBuf, uint16_t len) {
  uint16_t crc = 0;
  while (len--) crc = CRC16_one(crc, *pBuf++);
  return crc;
}

void SD_WriteBuf(const uint8_t* pBuf, uint16_t len) {
  while (len--) SendAndRcvByte(*pBuf++);
}

// Sending 0xFF holds the card's input line high, so the card sees no new command while it sends.
void SD_ReadBuf(uint8_t* pBuf, uint16_t len) {
  while (len--) *pBuf++ = SendAndRcvByte(0xFF);
}

// Common exit of a data phase, used for success as well: eight more clocks, then the card is
// deselected and the result is passed through.
static SDResult_TypeDef Fail(SDResult_TypeDef res) {
  SendAndRcvByte(0xFF);
  SDCARD_CS_H();
  return res;
}

// Sends one command frame and collects its reply. SDR_Success means only that a reply came; error
// bits in resp[0] are the caller's to check. resp must hold 5 bytes for R3 and R7, and a timeout
// leaves it unwritten.
SDResult_TypeDef SD_Cmd(uint8_t cmd, uint32_t arg, SDCmdResp_TypeDef resp_type, uint8_t* resp) {
  unsigned keep;
  switch (resp_type) {
    case SD_R1:
    case SD_R1b: keep = 1; break;
    case SD_R2: keep = 2; break;
    case SD_R3:
    case SD_R7: keep = 5; break;
    default: return SDR_BadResponse;
  }
  uint8_t frame[6] = {(uint8_t)(cmd | 0x40), (uint8_t)(arg >> 24), (uint8_t)(arg >> 16), (uint8_t)(arg >> 8),
                      (uint8_t)arg, 0};
  // The CRC leaves bit 0 free for the frame's end bit. Command 0 with argument 0 gives 0x94, sent
  // as 0x95.
  frame[5] = CRC7_buf(frame, 5) | 1;
  SDCARD_CS_L();
  SD_WriteBuf(frame, 6);
  uint8_t r = 0xFF;
  for (unsigned i = 0; i < 2000; i++) {
    r = SendAndRcvByte(0xFF);
    // The first reply byte has bit 7 clear, which tells it from the 0xFF of an idle line.
    if (!(r & 0x80) || InitExpired()) break;
  }
  if (r & 0x80) return Fail(SDR_Timeout);
  resp[0] = r;
  for (unsigned i = 1; i < keep; i++) resp[i] = SendAndRcvByte(0xFF);
  SendAndRcvByte(0xFF);
  // The card is deselected even when a data block follows; WaitToken or SD_WriteBlock selects it
  // again.
  SDCARD_CS_H();
  return SDR_Success;
}

// The data token: SDR_Success with the card still selected, or a failure
// with the card deselected; *token gets the first byte that is not 0xFF.
static SDResult_TypeDef WaitToken(uint8_t* token) {
  SDCARD_CS_L();
  uint8_t b = 0xFF;
  for (unsigned i = 0; i < 4095 && b == 0xFF; i++) b = SendAndRcvByte(0xFF);
  *token = b;
  if (b == 0xFF) return Fail(SDR_Timeout);
  return SDR_Success;
}

// Reads the data block that follows an accepted register command. The two CRC bytes are clocked
// out and dropped, not compared.
SDResult_TypeDef SD_ReadReg(uint8_t* buf, uint16_t length) {
  uint8_t token;
  SDResult_TypeDef res = WaitToken(&token);
  if (res != SDR_Success) return res;
  if (token != SD_TOKEN_START_BLOCK) return Fail(SDR_ReadError);
  SD_ReadBuf(buf, length);
  SendAndRcvByte(0xFF);
  SendAndRcvByte(0xFF);
  return Fail(SDR_Success);
}

static SDResult_TypeDef ReadRegCmd(uint8_t cmd, uint8_t* reg) {
  uint8_t resp[5];
  SDResult_TypeDef res = SD_Cmd(cmd, 0, SD_R1, resp);
  if (res != SDR_Success) return res;
  if (resp[0] != 0) return SDR_BadResponse;
  return SD_ReadReg(reg, 16);
}

SDResult_TypeDef SD_ReadCSD(void) {
  SDResult_TypeDef res = ReadRegCmd(SD_CMD_SEND_CSD, SDCard.CSD);
  if (res != SDR_Success) return res;
  const uint8_t* csd = SDCard.CSD;
  SDCard.CardCSDVer = csd[0] >> 6;
  SDCard.CardMaxBusClkFreq = csd[3];
  const uint32_t read_bl_len = csd[5] & 0x0F;
  // MMC numbers its CSD versions differently, so the type is tested too and such cards use the
  // version 1 layout.
  if (SDCard.CardType == SDCT_MMC || SDCard.CardCSDVer == 0) {
    const uint32_t c_size = (uint32_t)(csd[6] & 3) << 10 | (uint32_t)csd[7] << 2 | csd[8] >> 6;
    // With c_size 4095, c_size_mult 7 and 512-byte blocks the result is 4096 x 512 blocks, or
    // 1048576 KiB. With 2048-byte blocks the byte count reaches 2^32, hence the 64-bit product.
    const uint32_t c_size_mult = (uint32_t)(csd[9] & 3) << 1 | csd[10] >> 7;
    SDCard.CardBlockSize = 1UL << read_bl_len;
    // (C_SIZE + 1) x 2^(C_SIZE_MULT + 2) blocks, in KiB.
    SDCard.CardCapacity = (uint32_t)(((uint64_t)(c_size + 1) << (c_size_mult + 2)) * SDCard.CardBlockSize >> 10);
  } else {
    // Version 2 counts in units of 512 KiB, so c_size 15159 gives 15160 x 512 = 7761920 KiB.
    const uint32_t c_size = (uint32_t)(csd[7] & 0x3F) << 16 | (uint32_t)csd[8] << 8 | csd[9];
    SDCard.CardBlockSize = 512;
    SDCard.CardCapacity = 512 * (c_size + 1);
  }
  return SDR_Success;
}

SDResult_TypeDef SD_ReadCID(void) { return ReadRegCmd(SD_CMD_SEND_CID, SDCard.CID); }

SDResult_TypeDef SD_Init(void) {
  uint8_t resp[5];
  SDCard.CardCapacity = 0;
  SDCard.CardMaxBusClkFreq = 0;
  SDCard.CardBlockSize = 0;
  SDCard.CardCSDVer = 0;
  SDCard.CardType = SDCT_UNKNOWN;
  InitStart = itmr_GetTick();
  InitActive = true;
  SDResult_TypeDef res = SDR_Success;

  SPIx_SetSpeed(0);
  for (int i = 0; i < 10; i++) SendAndRcvByte(0xFF);

  bool idle = false;
  for (int i = 0; i < 100 && !idle && !InitExpired(); i++)
    idle = SD_Cmd(SD_CMD_GO_IDLE_STATE, 0, SD_R1, resp) == SDR_Success && (resp[0] & SD_R1_IDLE);
  if (!idle) {
    res = SDR_NoResponse;
  } else if (SD_Cmd(SD_CMD_HS_SEND_EXT_CSD, SD_CHECK_PATTERN, SD_R7, resp) != SDR_Success ||
             (resp[0] & SD_R1_ILLEGAL_CMD)) {
    // Version 1 SD card or MMC: SEND_IF_COND refused, or not answered at
    // all (then the response bytes were never received).
    bool ready = false;
    bool illegal = false;
    for (int i = 0; i < 100 && !InitExpired(); i++) {
      SD_Cmd(SD_CMD_APP_CMD, 0, SD_R1, resp);
      if (resp[0] & SD_R1_ILLEGAL_CMD) {
        illegal = true;
        break;
      }
      SD_Cmd(SD_CMD_SD_APP_OP_COND, 0, SD_R3, resp);
      if (resp[0] == 0) {
        ready = true;
        break;
      }
      if (resp[0] & SD_R1_ILLEGAL_CMD) {
        illegal = true;
        break;
      }
    }
    if (!ready || illegal) {
      bool mmc = false;
      for (int i = 0; i < 20 && !mmc && !InitExpired(); i++)
        mmc = SD_Cmd(SD_CMD_SEND_OP_COND, 0, SD_R1, resp) == SDR_Success && resp[0] == 0;
      if (mmc)
        SDCard.CardType = SDCT_MMC;
      else
        res = SDR_UnknownCard;
    } else {
      SDCard.CardType = SDCT_SDSC_V1;
    }
  } else if (((uint32_t)(resp[3] & 1) << 8 | resp[4]) != SD_CHECK_PATTERN) {
    res = SDR_Unsupported;
  } else {
    bool ready = false;
    for (int i = 0; i < 10000 && !ready && !InitExpired(); i++) {
      SD_Cmd(SD_CMD_APP_CMD, 0, SD_R1, resp);
      ready = SD_Cmd(SD_CMD_SD_APP_OP_COND, 0x40000000, SD_R3, resp) == SDR_Success && resp[0] == 0;
    }
    if (!ready) {
      res = SDR_Timeout;
    } else {
      SDCard.CardType = SDCT_SDSC_V2;
      if (SD_Cmd(SD_CMD_READ_OCR, 0, SD_R3, resp) != SDR_Success || resp[0] != 0) {
        SDCard.CardType = SDCT_UNKNOWN;
        res = SDR_BadResponse;
      } else if (resp[1] & 0x40) {
        SDCard.CardType = SDCT_SDHC;
      }
    }
  }
  InitActive = false;
  if (res != SDR_Success) return res;
  if (SDCard.CardType == SDCT_UNKNOWN) return SDR_UnknownCard;

  SPIx_SetSpeed(1);
  if (SDCard.CardType != SDCT_SDHC) {
    if (SD_Cmd(SD_CMD_SET_BLOCKLEN, 512, SD_R1, resp) != SDR_Success || resp[0] != 0)
      return SDR_SetBlockSizeFailed;
  }
  return SDR_Success;
}

// Address and parameter errors get their own code; other R1 bits give the caller's read or write
// error.
static SDResult_TypeDef R1Error(uint8_t r1, SDResult_TypeDef other) {
  return (r1 & (SD_R1_ADDR_ERROR | SD_R1_PARAM_ERROR)) ? SDR_AddrError : other;
}

// Byte address for SDSC and MMC, block number for SDHC.
static uint32_t BlockArg(uint32_t addr) { return SDCard.CardType == SDCT_SDHC ? addr >> 9 : addr; }

static SDResult_TypeDef ReadAt(uint32_t arg, uint8_t* pBuf, uint32_t len) {
  const uint16_t n = (uint16_t)len;
  uint8_t resp[5];
  SDResult_TypeDef res = SD_Cmd(SD_CMD_READ_SINGLE_BLOCK, arg, SD_R1, resp);
  if (res != SDR_Success) return res;
  if (resp[0] != 0) return R1Error(resp[0], SDR_ReadError);
  uint8_t token;
  res = WaitToken(&token);
  if (res != SDR_Success) return res;
  if (token != SD_TOKEN_START_BLOCK)
    return Fail((token & SD_TOKEN_READ_RANGE_ERROR) ? SDR_AddrError : SDR_ReadError);
  SD_ReadBuf(pBuf, n);
  const uint8_t hi = SendAndRcvByte(0xFF);
  const uint8_t lo = SendAndRcvByte(0xFF);
  CRC_rcv = (uint16_t)(hi << 8 | lo);
  CRC_loc = CRC16_buf(pBuf, n);
  Fail(SDR_Success);
  return CRC_rcv == CRC_loc ? SDR_Success : SDR_CRCError;
}

// The write time-out of the SD physical layer: 250 ms a block, 500 ms for
// cards over 32 GB (and while the size is not known).
static uint32_t WriteBusyLimitMs(void) {
  return SDCard.CardCapacity == 0 || SDCard.CardCapacity > SD_SDHC_MAX_KIB ? 500 : 250;
}

static SDResult_TypeDef WriteAt(uint32_t arg, const uint8_t* pBuf, uint32_t len) {
  const uint16_t n = (uint16_t)len;
  const uint16_t crc = CRC16_buf(pBuf, n);
  uint8_t resp[5];
  SDResult_TypeDef res = SD_Cmd(SD_CMD_WRITE_SINGLE_BLOCK, arg, SD_R1, resp);
  if (res != SDR_Success) return res;
  if (resp[0] != 0) return R1Error(resp[0], SDR_WriteError);
  SDCARD_CS_L();
  SendAndRcvByte(SD_TOKEN_START_BLOCK);
  SD_WriteBuf(pBuf, n);
  SendAndRcvByte((uint8_t)(crc >> 8));
  SendAndRcvByte((uint8_t)crc);
  const uint8_t dr = SendAndRcvByte(0xFF) & 0x1F;
  if (dr != SD_TOKEN_DATA_ACCEPTED) {
    if (dr == SD_TOKEN_WRITE_CRC_ERROR) return Fail(SDR_WriteCRCError);
    if (dr == SD_TOKEN_WRITE_ERROR) return Fail(SDR_WriteErrorInternal);
    return Fail(SDR_WriteError);
  }
  // A card still busy after the time-out has not finished the block: that
  // is reported, not taken for a written block.
  const uint32_t start = itmr_GetTick();
  const uint32_t limit = WriteBusyLimitMs();
  bool busy = true;
  while (busy && !itmr_IsTime(start, limit)) busy = SendAndRcvByte(0xFF) == 0x00;
  return Fail(busy ? SDR_Timeout : SDR_Success);
}

SDResult_TypeDef SD_ReadBlock(uint32_t addr, uint8_t* pBuf, uint32_t len) { return ReadAt(BlockArg(addr), pBuf, len); }

SDResult_TypeDef SD_WriteBlock(uint32_t addr, const uint8_t* pBuf, uint32_t len) {
  return WriteAt(BlockArg(addr), pBuf, len);
}

// The command argument for a sector: its number for a block-addressed
// (SDHC) card, its byte address otherwise. A sector past the card's end,
// or one a byte address cannot hold, has none. The size comes from the
// CSD, read once after each SD_Init.
static bool SectorArg(uint32_t sector, uint32_t* arg) {
  if (SDCard.CardCapacity == 0 && SD_ReadCSD() != SDR_Success) return false;
  if ((uint64_t)sector >= (uint64_t)SDCard.CardCapacity * 2) return false;
  if (SDCard.CardType == SDCT_SDHC) {
    *arg = sector;
    return true;
  }
  if (sector > 0xFFFFFFFFu / 512) return false;
  *arg = sector * 512;
  return true;
}

SDResult_TypeDef SD_ReadSector(uint32_t sector, uint8_t* pBuf) {
  uint32_t arg;
  return SectorArg(sector, &arg) ? ReadAt(arg, pBuf, 512) : SDR_AddrError;
}

SDResult_TypeDef SD_WriteSector(uint32_t sector, const uint8_t* pBuf) {
  uint32_t arg;
  return SectorArg(sector, &arg) ? WriteAt(arg, pBuf, 512) : SDR_AddrError;
}

// The three results are dropped; a CardType of SDCT_UNKNOWN in the returned copy shows that no
// card was recognised.
SDCard_TypeDef sd_version(void) {
  SD_Init();
  SD_ReadCSD();
  SD_ReadCID();
  return SDCard;
}

// --- diagnostics ---------------------------------------------------------

// Bytes as upper-case hexadecimal pairs, no separators ("400E0032...").
static void HexText(char* out, const uint8_t* bytes, unsigned n) {
  static const char kDigits[] = "0123456789ABCDEF";
  for (unsigned i = 0; i < n; i++) {
    out[2 * i] = kDigits[bytes[i] >> 4];
    out[2 * i + 1] = kDigits[bytes[i] & 0x0F];
  }
  out[2 * n] = 0;
}

static void SendValue(const char* label, const char* fmt, unsigned value) {
  char text[32];
  uart_SendStr(label);
  snprintf(text, sizeof text, fmt, value);
  uart_SendStr(text);
}

static void SendRegister(const char* label, SDResult_TypeDef res, const uint8_t* reg) {
  // Needs 36 bytes: 32 hex digits, the three closing characters and the terminator.
  char text[40];
  uart_SendStr(label);
  if (res != SDR_Success) {
    uart_SendStr("error = ");
    snprintf(text, sizeof text, " %x \n\r", (unsigned)res);
  } else {
    HexText(text, reg, 16);
    strcat(text, " \n\r");
  }
  uart_SendStr(text);
}

// The order matters: initialisation sets the card type printed next, and the size and clock lines
// use what SD_ReadCSD stored.
void SD_TEST(void) {
  SendValue("SD_CardInit: ", " %d \n\r", (unsigned)SD_Init());
  SendValue("\nCard version: ", " %d \n\r", SDCard.CardType);
  SendRegister("\nCSD: ", SD_ReadCSD(), SDCard.CSD);
  SendRegister("\nCID: ", SD_ReadCID(), SDCard.CID);
  SendValue("\nMax bus clk.: ", " %d MHz \n\r", (unsigned)SDCard.CardMaxBusClkFreq);
  SendValue("\nDevice size: ", " %d MB \n\r", (unsigned)(SDCard.CardCapacity >> 10));
}

// The same items fitted to the 21 x 7 window rows: registers in two rows
// of eight bytes each, the sector's CRC check on the last row.
static void ShowRegister(uint16_t row, const char* name, SDResult_TypeDef res, const uint8_t* reg) {
  char text[24];
  if (res != SDR_Success) {
    snprintf(text, sizeof text, "%s error = %d", name, (int)res);
    disp_ShowStr(0, row, text);
    return;
  }
  // name must be exactly four characters, because the digits start at text + 4. With 16 digits a
  // row takes 20 of the 21 columns.
  strcpy(text, name);
  HexText(text + 4, reg, 8);
  disp_ShowStr(0, row, text);
  strcpy(text, "    ");
  HexText(text + 4, reg + 8, 8);
  disp_ShowStr(0, row + 1, text);
}

// Does not initialise the card, so SD_Init must have succeeded before.
void sd_info(void) {
  char text[24];
  snprintf(text, sizeof text, "Card version: %d", SDCard.CardType);
  disp_ShowStr(0, 0, text);
  ShowRegister(1, "CSD:", SD_ReadCSD(), SDCard.CSD);
  ShowRegister(3, "CID:", SD_ReadCID(), SDCard.CID);
  snprintf(text, sizeof text, "Clk:%02X Size:%uMB", (unsigned)SDCard.CardMaxBusClkFreq,
           (unsigned)(SDCard.CardCapacity >> 10));
  disp_ShowStr(0, 5, text);
  // A CRC error still shows both values, since the block did arrive; other failures show their
  // code.
  const SDResult_TypeDef res = SD_ReadBlock(0, SD_sector, 512);
  if (res != SDR_Success && res != SDR_CRCError)
    snprintf(text, sizeof text, "Sector error = %d", (int)res);
  else
    snprintf(text, sizeof text, "CRC16:%04X==%04X", CRC_rcv, CRC_loc);
  disp_ShowStr(0, 6, text);
}
