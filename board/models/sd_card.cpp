/*
 * Plays the card's side of an SPI link one byte at a time: Transfer takes a byte from the host and
 * gives back the next one queued in out_. Six command bytes collected in cmd_ go to Execute, which
 * queues an answer through Respond and QueueBlock or, for a write, moves phase_ on so that the
 * following bytes fill a block for FinishWrite. The CSD and CID are built from the image size and
 * card type, and the capacity worked out there bounds every block address. A powered-up card
 * ignores commands until a valid CMD0, and refuses most of them until its initialisation tries are
 * used up.
 */
#include "sd_card.h"

#include <algorithm>
#include <cstdio>

namespace board {

namespace {
constexpr uint8_t kIdle = 0x01, kIllegal = 0x04, kCrcErr = 0x08, kAddrErr = 0x20, kParamErr = 0x40;
constexpr uint32_t kHcs = 1u << 30;

// Sets bits hi..lo (numbered as in the SD registers, 127 = MSB of byte 0).
void SetBits(std::array<uint8_t, 16>& reg, int hi, int lo, uint64_t value) {
  // The lowest bit of value goes to bit lo. Bit 127 lands in byte 15 - 127 / 8 = 0 under mask
  // 0x80, bit 0 in byte 15 under mask 0x01.
  for (int bit = lo; bit <= hi; bit++, value >>= 1) {
    const int byte = 15 - bit / 8;
    const uint8_t mask = static_cast<uint8_t>(1u << (bit % 8));
    reg[byte] = (value & 1) ? (reg[byte] | mask) : (reg[byte] & ~mask);
  }
}
}  // namespace

// Bitwise CRC with polynomial 0x09, most significant bit first, returned in the low seven bits.
// Callers shift it left and set the end bit: CMD0 with argument 0 gives 0x4A, sent as 0x95.
uint8_t SdCrc7(const uint8_t* data, size_t n) {
  uint8_t crc = 0;
  for (size_t i = 0; i < n; i++) {
    uint8_t d = data[i];
    for (int b = 0; b < 8; b++, d <<= 1) {
      const bool top = ((crc >> 6) ^ (d >> 7)) & 1;
      crc = static_cast<uint8_t>((crc << 1) & 0x7F);
      if (top) crc ^= 0x09;
    }
  }
  return crc;
}

// Polynomial 0x1021 starting from 0, most significant bit first. Both directions use it, for
// blocks the card sends and for checking those it receives.
uint16_t SdCrc16(const uint8_t* data, size_t n) {
  uint16_t crc = 0;
  for (size_t i = 0; i < n; i++) {
    crc ^= static_cast<uint16_t>(data[i] << 8);
    for (int b = 0; b < 8; b++) crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return crc;
}

std::optional<SdType> ParseSdType(const std::string& name) {
  if (name == "sdsc1") return SdType::kSdsc1;
  if (name == "sdsc2") return SdType::kSdsc2;
  if (name == "sdhc") return SdType::kSdhc;
  if (name == "mmc") return SdType::kMmc;
  return std::nullopt;
}

SdCard::SdCard(SdType type, std::shared_ptr<SdImage> image, const FaultSet& faults, const Clock& clock)
    : type_(type), image_(std::move(image)), faults_(faults), clock_(clock), inserted_(image_ != nullptr) {
  BuildRegisters();
  PowerUp();
}

void SdCard::Insert(std::shared_ptr<SdImage> image, SdType type) {
  image_ = std::move(image);
  type_ = type;
  // Reads both image_ and type_, so it has to follow the two assignments.
  BuildRegisters();
  Insert();
}

void SdCard::BuildRegisters() {
  const uint64_t size = image_ ? image_->Size() : 0;
  csd_.fill(0);
  if (type_ == SdType::kSdhc) {
    const uint64_t units = size / (512 * 1024);  // C_SIZE counts 512 KiB
    SetBits(csd_, 127, 126, 1);
    SetBits(csd_, 119, 112, 0x0E);  // TAAC 1 ms
    SetBits(csd_, 103, 96, 0x32);   // TRAN_SPEED 25 MHz
    SetBits(csd_, 95, 84, 0x5B5);   // command classes
    SetBits(csd_, 83, 80, 9);       // READ_BL_LEN 512
    // The field holds the count less one: a 1 GiB image has 2048 units and stores 2047. A tail
    // shorter than a unit is left out of capacity_ too.
    SetBits(csd_, 69, 48, units ? units - 1 : 0);
    SetBits(csd_, 46, 46, 1);
    SetBits(csd_, 45, 39, 0x7F);
    SetBits(csd_, 28, 26, 2);
    SetBits(csd_, 25, 22, 9);
    capacity_ = units * 512 * 1024;
  } else {
    // The smallest block length and multiplier that express the size.
    uint64_t best = 0;
    int bl_len = 9, mult = 0;
    for (int bl = 9; bl <= 11; bl++)
      for (int m = 0; m <= 7; m++) {
        const uint64_t unit = 1ull << (m + 2 + bl);
        const uint64_t count = std::min<uint64_t>(size / unit, 4096);
        // Strictly greater, so the first pair reaching the largest size wins. For 64 MiB that is
        // bl 9 and m 3: a unit of 16 KiB, 4096 of them, stored as 4095. The 4096 limit caps the
        // capacity at 4 GiB.
        if (count * unit > best) {
          best = count * unit;
          bl_len = bl;
          mult = m;
        }
      }
    const uint64_t c_size = best >> (mult + 2 + bl_len);
    SetBits(csd_, 127, 126, type_ == SdType::kMmc ? 2 : 0);
    SetBits(csd_, 119, 112, 0x0E);
    SetBits(csd_, 103, 96, type_ == SdType::kMmc ? 0x2A : 0x32);
    SetBits(csd_, 95, 84, 0x5B5);
    SetBits(csd_, 83, 80, static_cast<uint64_t>(bl_len));
    SetBits(csd_, 79, 79, 1);  // READ_BL_PARTIAL
    SetBits(csd_, 73, 62, c_size ? c_size - 1 : 0);
    SetBits(csd_, 61, 56, 0x3F);
    SetBits(csd_, 55, 50, 0x3F);
    SetBits(csd_, 49, 47, static_cast<uint64_t>(mult));
    SetBits(csd_, 46, 46, 1);
    SetBits(csd_, 45, 39, 0x7F);
    SetBits(csd_, 28, 26, 2);
    SetBits(csd_, 25, 22, 9);
    capacity_ = best;
  }
  // Covers the 15 bytes before it, so any field must be set above this line.
  csd_[15] = static_cast<uint8_t>(SdCrc7(csd_.data(), 15) << 1 | 1);
  cid_.fill(0);
  const char* name = type_ == SdType::kSdhc ? "SDHC1" : type_ == SdType::kMmc ? "MMC01" : "SDSC1";
  cid_[0] = 0x42;  // manufacturer
  cid_[1] = 'B';
  cid_[2] = 'S';
  for (int i = 0; i < 5; i++) cid_[3 + i] = static_cast<uint8_t>(name[i]);
  cid_[8] = 0x10;  // revision 1.0
  SetBits(cid_, 55, 24, 0x19861E01);
  SetBits(cid_, 19, 8, (26u << 4) | 12);  // made 2026-12
  cid_[15] = static_cast<uint8_t>(SdCrc7(cid_.data(), 15) << 1 | 1);
}

// Leaves SPI mode and puts the card back in idle, so the host has to start again from CMD0. A
// half-received command and unread output are lost.
void SdCard::PowerUp() {
  spi_mode_ = false;
  idle_ = true;
  app_cmd_ = crc_on_ = stuck_busy_ = false;
  busy_until_ = 0;
  init_tries_ = 0;
  phase_ = Phase::kCommand;
  cmd_len_ = 0;
  out_.clear();
}

void SdCard::Select(bool selected) {
  if (!selected) cmd_len_ = 0;  // a command cut short by the select going away is dropped
}

// Replaces whatever was still unread. R1 always ends up at out_[1], where TraceCommand looks for
// it.
void SdCard::Respond(std::initializer_list<uint8_t> bytes) {
  out_.clear();
  out_.push_back(0xFF);  // N_CR: one byte before the answer
  out_.insert(out_.end(), bytes);
}

// Appends, so it must come after Respond, which clears the queue. 0xFE is the start token; the CRC
// follows the data, high byte first.
void SdCard::QueueBlock(const uint8_t* data, size_t n) {
  out_.push_back(0xFF);  // N_AC
  out_.push_back(0xFF);
  out_.push_back(0xFE);
  out_.insert(out_.end(), data, data + n);
  uint16_t crc = SdCrc16(data, n);
  // Spoils only the checksum; the data bytes stay right.
  if (faults_.Has(Fault::kSdReadCrc)) crc ^= 0x5A5A;
  out_.push_back(static_cast<uint8_t>(crc >> 8));
  out_.push_back(static_cast<uint8_t>(crc));
}

uint8_t SdCard::Transfer(uint8_t mosi, unsigned mode) {
  if (!Present()) return 0xFF;
  // Waits for out_ to drain so that the host gets the data response before the busy level. The
  // fault keeps the card busy for as long as it is set, whatever busy_until_ says.
  if (stuck_busy_ && out_.empty()) {
    if (faults_.Has(Fault::kSdBusy) || clock_.Now() < busy_until_) return 0x00;  // holds MISO low, hears nothing
    stuck_busy_ = false;
  }
  // Mode 0 and 3 sample on the rising edge; the card misreads 1 and 2.
  if (mode == 1 || mode == 2) mosi = static_cast<uint8_t>(mosi << 1 | 1);
  uint8_t out = 0xFF;
  // Taken before the incoming byte is handled, so an answer starts one transfer after the last
  // command byte at the earliest.
  if (!out_.empty()) {
    out = out_.front();
    out_.pop_front();
  }
  switch (phase_) {
    case Phase::kWriteToken:
      if (mosi == 0xFE) {
        phase_ = Phase::kWriteData;
        rx_block_.clear();
      }
      break;
    case Phase::kWriteData:
      rx_block_.push_back(mosi);
      if (rx_block_.size() == SdImage::kBlock + 2) FinishWrite();
      break;
    case Phase::kCommand:
      // A command's first byte has 01 on top, which skips the 0xFF filler a host clocks out while
      // reading. In modes 1 and 2 a 0x40 has become 0x81 and is skipped as well.
      if (cmd_len_ == 0 && (mosi & 0xC0) != 0x40) break;
      cmd_[cmd_len_++] = mosi;
      if (cmd_len_ == 6) {
        cmd_len_ = 0;
        const uint32_t arg = uint32_t{cmd_[1]} << 24 | uint32_t{cmd_[2]} << 16 | uint32_t{cmd_[3]} << 8 | cmd_[4];
        // Saved because Execute clears app_cmd_. The trace comes after Execute since it reads the
        // answer from the queue.
        const bool app = app_cmd_;
        Execute(cmd_[0] & 0x3F, arg, cmd_[5]);
        if (trace_ && trace_->On(TraceKind::kSpi)) TraceCommand(cmd_[0] & 0x3F, arg, app);
      }
      break;
  }
  return out;
}

// SDHC cards take a block number, the others a byte address: with 512-byte blocks, 1024 is block 2
// and 1000 is an address error. r1 is set only on failure, and needs no idle bit because Execute
// refuses reads and writes in idle.
bool SdCard::AddressOk(uint32_t arg, uint64_t& block, uint8_t& r1) const {
  if (type_ == SdType::kSdhc) {
    block = arg;
  } else {
    if (arg % SdImage::kBlock) {
      r1 = kAddrErr;
      return false;
    }
    block = arg / SdImage::kBlock;
  }
  if (block * SdImage::kBlock >= capacity_) {
    r1 = kParamErr;
    return false;
  }
  return true;
}

void SdCard::Execute(uint8_t cmd, uint32_t arg, uint8_t crc) {
  commands_.emplace_back(cmd, arg);
  const uint8_t frame_crc = static_cast<uint8_t>(SdCrc7(cmd_.data(), 5) << 1 | 1);
  const bool crc_ok = frame_crc == crc;
  if (!spi_mode_) {
    // SD bus mode: only a correct CMD0 with the select low moves to SPI mode.
    if (cmd != 0 || !crc_ok) return;
    spi_mode_ = true;
  }
  const bool app = app_cmd_;
  // The CMD55 prefix holds for the next command only, even if that one fails its CRC.
  app_cmd_ = false;
  const uint8_t base = idle_ ? kIdle : 0;
  // CMD0 and CMD8 are checked even with CRC checking off, as it is after power-up.
  if (!crc_ok && (crc_on_ || cmd == 0 || cmd == 8)) {
    Respond({static_cast<uint8_t>(base | kCrcErr)});
    return;
  }
  const bool mmc = type_ == SdType::kMmc;
  auto illegal = [&] { Respond({static_cast<uint8_t>(base | kIllegal)}); };
  auto try_ready = [&](bool accepted) {
    // The first kIdleTries accepted tries still answer idle and the next one answers ready.
    // Refused tries are not counted.
    if (accepted && !faults_.Has(Fault::kSdNoIdle) && ++init_tries_ > kIdleTries) idle_ = false;
    Respond({static_cast<uint8_t>(idle_ ? kIdle : 0)});
  };
  if (app && cmd == 41) {
    if (mmc) return illegal();
    // An SDHC card asked without HCS stays busy for ever.
    return try_ready(!(type_ == SdType::kSdhc && !(arg & kHcs)));
  }
  if (idle_ && cmd != 0 && cmd != 1 && cmd != 8 && cmd != 55 && cmd != 58 && cmd != 59) return illegal();
  switch (cmd) {
    case 0:
      idle_ = true;
      init_tries_ = 0;
      Respond({kIdle});
      break;
    case 1:
      if (!mmc) return illegal();
      try_ready(true);
      break;
    case 8:
      if (cmd8_silent_ || faults_.Has(Fault::kSdCmd8Silent)) return;
      if (!V2()) return illegal();
      // Echoes the voltage nibble and check pattern: argument 0x1AA comes back as 0x01 0xAA while
      // check_xor_ is 0.
      Respond({base, 0x00, 0x00, static_cast<uint8_t>((arg >> 8) & 0x0F), static_cast<uint8_t>(arg ^ check_xor_)});
      break;
    case 9:
    case 10:
      Respond({0x00});
      QueueBlock(cmd == 9 ? csd_.data() : cid_.data(), 16);
      break;
    case 13:
      Respond({base, 0x00});
      break;
    case 16:
      Respond({static_cast<uint8_t>(type_ == SdType::kSdhc || arg == SdImage::kBlock ? 0x00 : kParamErr)});
      break;
    case 17: {
      uint64_t block;
      uint8_t r1;
      if (!AddressOk(arg, block, r1)) return Respond({r1});
      std::array<uint8_t, SdImage::kBlock> data{};
      if (!image_->Read(block, data.data())) {
        Respond({0x00, 0xFF, 0x01});  // error token: general error
        return;
      }
      blocks_read_++;
      Respond({0x00});
      QueueBlock(data.data(), data.size());
      break;
    }
    case 24: {
      uint8_t r1;
      // Kept in a member because the data arrives over many later transfers. A refused address
      // leaves phase_ at kCommand, so no data is awaited.
      if (!AddressOk(arg, write_block_, r1)) return Respond({r1});
      Respond({0x00});
      phase_ = Phase::kWriteToken;
      break;
    }
    case 55:
      if (mmc) return illegal();
      app_cmd_ = true;
      Respond({base});
      break;
    case 58: {
      uint32_t ocr = 0x00FF8000;
      // Bit 31 says initialisation is done, and bit 30 marks block addressing: a ready SDHC card
      // reports 0xC0FF8000, other types 0x80FF8000.
      if (!idle_) ocr |= 0x80000000u | (type_ == SdType::kSdhc ? kHcs : 0);
      Respond({base, static_cast<uint8_t>(ocr >> 24), static_cast<uint8_t>(ocr >> 16), static_cast<uint8_t>(ocr >> 8),
               static_cast<uint8_t>(ocr)});
      break;
    }
    case 59:
      crc_on_ = arg & 1;
      Respond({base});
      break;
    default:
      illegal();
  }
}

void SdCard::TraceCommand(uint8_t cmd, uint32_t arg, bool app) {
  // Also names commands that Execute answers as illegal, such as 12, 18 and 25, so a trace shows
  // what the host tried.
  static constexpr std::pair<int, const char*> kNames[] = {
      {0, "GO_IDLE_STATE"},       {1, "SEND_OP_COND"},       {8, "SEND_IF_COND"}, {9, "SEND_CSD"},
      {10, "SEND_CID"},           {12, "STOP_TRANSMISSION"}, {13, "SEND_STATUS"}, {16, "SET_BLOCKLEN"},
      {17, "READ_SINGLE_BLOCK"},  {18, "READ_MULTIPLE_BLOCK"}, {24, "WRITE_BLOCK"}, {25, "WRITE_MULTIPLE_BLOCK"},
      {55, "APP_CMD"},            {58, "READ_OCR"},          {59, "CRC_ON_OFF"}};
  const char* name = app && cmd == 41 ? "SD_SEND_OP_COND" : "";
  for (const auto& [n, text] : kNames)
    if (!app && n == cmd) name = text;
  char line[160];
  int len = std::snprintf(line, sizeof line, "%sCMD%u %s arg 0x%08X", app ? "A" : "", cmd, name, arg);
  if (!app && (cmd == 17 || cmd == 24))
    len += std::snprintf(line + len, sizeof line - len, " block %llu",
                         static_cast<unsigned long long>(type_ == SdType::kSdhc ? arg : arg / SdImage::kBlock));
  if (out_.size() >= 2)
    std::snprintf(line + len, sizeof line - len, " R1 0x%02X", out_[1]);
  else
    std::snprintf(line + len, sizeof line - len, " no answer");
  trace_->Emit(PartName(), line);
}

void SdCard::FinishWrite() {
  phase_ = Phase::kCommand;
  const uint16_t got = static_cast<uint16_t>(rx_block_[SdImage::kBlock] << 8 | rx_block_[SdImage::kBlock + 1]);
  uint8_t response = 0x05;
  // The order matters: the image is written inside the second condition, so a block with a bad
  // CRC, a write fault or a spent budget never reaches it. An empty write_budget_ does not equal 0
  // and means no limit.
  if (faults_.Has(Fault::kSdWriteCrc) || (crc_on_ && got != SdCrc16(rx_block_.data(), SdImage::kBlock)))
    response = 0x0B;
  else if (faults_.Has(Fault::kSdWriteError) || write_budget_ == uint64_t{0} ||
           !image_->Write(write_block_, rx_block_.data()))
    response = 0x0D;
  out_.clear();
  // The upper three bits are filler around the five-bit response: accepted goes out as 0xE5.
  out_.push_back(static_cast<uint8_t>(0xE0 | response));
  if (trace_ && trace_->On(TraceKind::kSpi)) {
    const char* what = response == 0x05 ? "0x05 accepted" : response == 0x0B ? "0x0B CRC error" : "0x0D write error";
    trace_->Emit(PartName(), std::string("data response ") + what + ", block " + std::to_string(write_block_));
  }
  if (response == 0x05) {
    blocks_written_++;
    if (write_budget_) --*write_budget_;
  }
  const SimTime busy = faults_.Has(Fault::kSdSlowWrite) ? std::max(write_busy_, kSlowWriteBusy) : write_busy_;
  // An accepted block is busy by clock time, counted from here, when a time or the fault is set.
  // Otherwise, and after a rejected block, busy is kBusyBytes zero bytes in the queue.
  if (response == 0x05 && (faults_.Has(Fault::kSdBusy) || busy > 0)) {
    busy_until_ = clock_.Now() + busy;
    stuck_busy_ = true;
    return;
  }
  for (int i = 0; i < kBusyBytes; i++) out_.push_back(0x00);
}

}  // namespace board
