// The SD card model on its own (commands, CRC7 and CRC16 with CRC on and
// off, addressing, a slow card's busy phase, a card silent on CMD8), then
// the driver and the FAT kit's sector glue against it: the busy phase
// bounded by time, no CMD8 answer, sectors past 4 GiB and past the card.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "clk.h"
#include "core/clock.h"
#include "dosfs.h"
#include "itmr.h"
#include "models/sd_card.h"
#include "module_harness.h"
#include "multiplexer.h"
#include "sdcard.h"
#include "spi.h"

namespace {

using board::Millis;
using board::SdCard;
using board::SdImage;
using board::SdType;

// A formatted image of `size` bytes in a temporary folder (sparse).
class TempImage {
 public:
  explicit TempImage(uint64_t size) {
    dir_ = std::filesystem::temp_directory_path() /
           ("sd_card_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++));
    std::filesystem::create_directories(dir_);
    std::string error;
    image = std::shared_ptr<SdImage>(SdImage::Create((dir_ / "card.img").string(), size, error).release());
    EXPECT_TRUE(image) << error;
  }
  ~TempImage() { std::filesystem::remove_all(dir_); }
  std::vector<uint8_t> Block(uint64_t b) const {
    std::vector<uint8_t> data(512);
    image->Read(b, data.data());
    return data;
  }
  std::shared_ptr<SdImage> image;

 private:
  static inline int counter_ = 0;
  std::filesystem::path dir_;
};

std::vector<uint8_t> Pattern(uint8_t seed) {
  std::vector<uint8_t> data(512);
  for (size_t i = 0; i < data.size(); i++) data[i] = static_cast<uint8_t>(seed + i * 13);
  return data;
}

// The card model driven byte by byte as an SPI master would.
class CardOnBus {
 public:
  CardOnBus(SdType type, uint64_t size = 8ull << 20) : img_(size), card(type, img_.image, faults_, clock) {
    card.Select(true);
    for (int i = 0; i < 10; i++) X(0xFF);
  }
  uint8_t X(uint8_t b) { return card.Transfer(b, 0); }
  // One command: R1 and `extra` more bytes, nothing when no answer came
  // within eight bytes. `crc`: the last frame byte, else the right one.
  std::vector<uint8_t> Cmd(uint8_t cmd, uint32_t arg, size_t extra = 0, std::optional<uint8_t> crc = {}) {
    uint8_t frame[6] = {static_cast<uint8_t>(0x40 | cmd), static_cast<uint8_t>(arg >> 24),
                        static_cast<uint8_t>(arg >> 16), static_cast<uint8_t>(arg >> 8), static_cast<uint8_t>(arg), 0};
    frame[5] = crc ? *crc : static_cast<uint8_t>(board::SdCrc7(frame, 5) << 1 | 1);
    for (uint8_t b : frame) X(b);
    std::vector<uint8_t> out;
    for (int i = 0; i < 8 && out.empty(); i++) {
      const uint8_t r = X(0xFF);
      if (!(r & 0x80)) out.push_back(r);
    }
    for (size_t i = 0; !out.empty() && i < extra; i++) out.push_back(X(0xFF));
    return out;
  }
  // Idle, then ready (version 2: CMD8, ACMD41 with HCS).
  void Init() {
    ASSERT_EQ(Cmd(0, 0), std::vector<uint8_t>{0x01});
    Cmd(8, 0x1AA, 4);
    for (int i = 0; i < 20; i++) {
      Cmd(55, 0);
      if (Cmd(41, 0x40000000) == std::vector<uint8_t>{0x00}) return;
    }
    FAIL() << "the card never became ready";
  }
  // A data block after a read command: data and the two CRC bytes.
  std::vector<uint8_t> Block() {
    uint8_t token = 0xFF;
    for (int i = 0; i < 16 && token == 0xFF; i++) token = X(0xFF);
    EXPECT_EQ(token, 0xFE);
    std::vector<uint8_t> out;
    for (int i = 0; i < 514; i++) out.push_back(X(0xFF));
    return out;
  }
  // A data block after CMD24: the data response's low five bits.
  uint8_t Write(const std::vector<uint8_t>& data, uint16_t crc) {
    X(0xFF);
    X(0xFE);
    for (uint8_t b : data) X(b);
    X(static_cast<uint8_t>(crc >> 8));
    X(static_cast<uint8_t>(crc));
    return X(0xFF) & 0x1F;
  }
  // Bytes of MISO low after a written block, up to `limit`.
  int BusyBytes(int limit = 1000) {
    int n = 0;
    while (n < limit && X(0xFF) == 0x00) n++;
    return n;
  }
  TempImage img_;
  board::FaultSet faults_;
  board::Clock clock;
  SdCard card;
};

TEST(SdCardModel, CrcsOfTheSdPhysicalLayer) {
  const uint8_t cmd0[5] = {0x40, 0, 0, 0, 0}, cmd8[5] = {0x48, 0, 0, 0x01, 0xAA};
  EXPECT_EQ(board::SdCrc7(cmd0, 5) << 1 | 1, 0x95);
  EXPECT_EQ(board::SdCrc7(cmd8, 5) << 1 | 1, 0x87);
  const std::vector<uint8_t> ones(512, 0xFF);
  EXPECT_EQ(board::SdCrc16(ones.data(), ones.size()), 0x7FA1) << "the CRC16 example of the SD physical layer";
  const uint8_t text[9] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(board::SdCrc16(text, 9), 0x31C3) << "CRC-16/XMODEM check value";
}

// CMD0 and CMD8 are always checked; the others only once CMD59 turned CRC on.
TEST(SdCardModel, CommandCrcCheckedWithCrcOn) {
  CardOnBus bus(SdType::kSdhc);
  EXPECT_TRUE(bus.Cmd(0, 0, 0, 0x01).empty()) << "a bad CMD0 does not bring the card into SPI mode";
  bus.Init();
  EXPECT_EQ(bus.Cmd(8, 0x1AA, 0, 0x01), std::vector<uint8_t>{0x08});
  EXPECT_EQ(bus.Cmd(13, 0, 1, 0x01), (std::vector<uint8_t>{0x00, 0x00})) << "CRC off: taken";
  EXPECT_EQ(bus.Cmd(59, 1), std::vector<uint8_t>{0x00});
  EXPECT_EQ(bus.Cmd(13, 0, 0, 0x01), std::vector<uint8_t>{0x08}) << "CRC on: refused with the CRC bit";
  EXPECT_EQ(bus.Cmd(17, 3, 0, 0x01), std::vector<uint8_t>{0x08});
  EXPECT_EQ(bus.Cmd(13, 0, 1), (std::vector<uint8_t>{0x00, 0x00}));
  EXPECT_EQ(bus.Cmd(59, 0), std::vector<uint8_t>{0x00});
  EXPECT_EQ(bus.Cmd(13, 0, 1, 0x01), (std::vector<uint8_t>{0x00, 0x00})) << "CRC off again";
}

TEST(SdCardModel, ReadBlocksCarryTheirCrc16) {
  CardOnBus bus(SdType::kSdhc);
  const std::vector<uint8_t> data = Pattern(7);
  bus.img_.image->Write(3, data.data());
  bus.Init();
  ASSERT_EQ(bus.Cmd(17, 3), std::vector<uint8_t>{0x00});
  const std::vector<uint8_t> got = bus.Block();
  EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + 512), data);
  const uint16_t crc = board::SdCrc16(data.data(), 512);
  EXPECT_EQ(got[512], crc >> 8);
  EXPECT_EQ(got[513], crc & 0xFF);
}

// A written block's CRC16 counts only with CRC on: 0x0B and the block
// unchanged for a wrong one; 0x05 and the block written for the right one.
TEST(SdCardModel, WrittenBlockCrc16CheckedWithCrcOn) {
  struct Case {
    bool crc_on, good_crc;
    uint8_t response;
    bool written;
  } cases[] = {{true, false, 0x0B, false}, {true, true, 0x05, true}, {false, false, 0x05, true}};
  for (const Case& c : cases) {
    CardOnBus bus(SdType::kSdhc);
    bus.Init();
    if (c.crc_on) {
      ASSERT_EQ(bus.Cmd(59, 1), std::vector<uint8_t>{0x00});
    }
    const std::vector<uint8_t> data = Pattern(99), before = bus.img_.Block(5);
    const uint16_t crc = board::SdCrc16(data.data(), 512);
    ASSERT_EQ(bus.Cmd(24, 5), std::vector<uint8_t>{0x00});
    EXPECT_EQ(bus.Write(data, c.good_crc ? crc : crc ^ 0x0100), c.response) << c.crc_on << c.good_crc;
    bus.BusyBytes();
    EXPECT_EQ(bus.img_.Block(5), c.written ? data : before) << c.crc_on << c.good_crc;
    EXPECT_EQ(bus.card.BlocksWritten(), c.written ? 1u : 0u);
  }
}

// SDHC takes block numbers, the others byte addresses of whole blocks;
// past the card's end the parameter bit, a byte address inside a block
// the address bit.
TEST(SdCardModel, AddressesAndTheirLimits) {
  struct Case {
    SdType type;
    uint32_t arg;
    uint8_t r1;
  } cases[] = {{SdType::kSdhc, 16383, 0x00},    {SdType::kSdhc, 16384, 0x40},      {SdType::kSdsc2, 1536, 0x00},
               {SdType::kSdsc2, 100, 0x20},     {SdType::kSdsc2, 8u << 20, 0x40},  {SdType::kSdsc1, (8u << 20) - 512, 0x00}};
  for (const Case& c : cases) {
    CardOnBus bus(c.type);
    if (c.type == SdType::kSdsc1) {
      ASSERT_EQ(bus.Cmd(0, 0), std::vector<uint8_t>{0x01});
      for (int i = 0; i < 20 && bus.Cmd(41, 0) != std::vector<uint8_t>{0x00}; i++) bus.Cmd(55, 0);
    } else {
      bus.Init();
    }
    EXPECT_EQ(bus.Cmd(17, c.arg), std::vector<uint8_t>{c.r1}) << "argument " << c.arg;
  }
}

// A slow card holds MISO low for the busy time it was given, in simulated
// time, whatever the number of bytes clocked meanwhile.
TEST(SdCardModel, SlowCardBusyForItsTime) {
  CardOnBus bus(SdType::kSdhc);
  bus.card.SetWriteBusy(Millis(240));
  bus.Init();
  const std::vector<uint8_t> data = Pattern(1);
  ASSERT_EQ(bus.Cmd(24, 9), std::vector<uint8_t>{0x00});
  ASSERT_EQ(bus.Write(data, board::SdCrc16(data.data(), 512)), 0x05);
  EXPECT_EQ(bus.BusyBytes(100000), 100000) << "still busy before any time passed";
  bus.clock.AdvanceTo(bus.clock.Now() + Millis(239));
  EXPECT_EQ(bus.BusyBytes(10), 10);
  bus.clock.AdvanceTo(bus.clock.Now() + Millis(2));
  EXPECT_EQ(bus.BusyBytes(10), 0);
  EXPECT_EQ(bus.img_.Block(9), data);
}

TEST(SdCardModel, Cmd8SilentCardAnswersNothingToIt) {
  CardOnBus bus(SdType::kSdsc1);
  bus.card.SetCmd8Silent(true);
  ASSERT_EQ(bus.Cmd(0, 0), std::vector<uint8_t>{0x01});
  EXPECT_TRUE(bus.Cmd(8, 0x1AA, 4).empty());
  EXPECT_EQ(bus.Cmd(55, 0), std::vector<uint8_t>{0x01}) << "the card still answers the next command";
}

// --- the driver and the sector glue on the board ----------------------------

void BusUp() {
  clk_CoreConfig();
  itmr_Init();
  multiplexer_Init();
  spi_Init();
  MULTI_CS_HIGH;
}

// The write busy phase is bounded by time: a slow but healthy card (240 ms,
// under the SD time-out of 250 ms; 450 ms on a card over 32 GB, under its
// 500 ms) is written; one busy past the time-out is reported, after it.
TEST(SdDriverLimits, WriteBusyBoundedByTheSdTimeOut) {
  struct Case {
    uint64_t size;
    unsigned busy_ms;
    SDResult_TypeDef result;
  } cases[] = {{64ull << 20, 240, SDR_Success},
               {64ull << 20, 300, SDR_Timeout},
               {40ull << 30, 450, SDR_Success},
               {40ull << 30, 600, SDR_Timeout}};
  for (const Case& c : cases) {
    TempImage img(c.size);
    SDResult_TypeDef init = SDR_Timeout, res = SDR_Success;
    board::SimTime took = 0;
    const std::vector<uint8_t> data = Pattern(3);
    test::ModuleHarness h([&](board::Board& b) {
      BusUp();
      init = SD_Init();
      SD_ReadCSD();
      const board::SimTime t0 = b.GetClock().Now();
      res = SD_WriteBlock(100 * 512, data.data(), 512);
      took = b.GetClock().Now() - t0;
    });
    h.Board().Get<SdCard>().Insert(img.image, SdType::kSdhc);
    h.Board().Get<SdCard>().SetWriteBusy(Millis(c.busy_ms));
    ASSERT_TRUE(h.RunToEnd());
    ASSERT_EQ(init, SDR_Success);
    EXPECT_EQ(res, c.result) << c.busy_ms << " ms busy on " << (c.size >> 20) << " MiB";
    if (c.result == SDR_Timeout) {
      EXPECT_GE(took, Millis(c.size > (32ull << 30) ? 500 : 250)) << "gave up before the time-out";
    } else {
      EXPECT_EQ(img.Block(100), data);
    }
  }
}

// No answer to CMD8 means a version-1 card or an MMC.
TEST(SdDriverLimits, NoCmd8AnswerIsAVersion1CardOrMmc) {
  for (const auto& [type, expect] : {std::pair{SdType::kSdsc1, SDCT_SDSC_V1}, std::pair{SdType::kMmc, SDCT_MMC}}) {
    TempImage img(8ull << 20);
    SDResult_TypeDef init = SDR_Timeout;
    SDCardType_TypeDef got = SDCT_UNKNOWN;
    test::ModuleHarness h([&] {
      BusUp();
      init = SD_Init();
      got = SDCard.CardType;
    });
    h.Board().Get<SdCard>().Insert(img.image, type);
    h.Board().Get<SdCard>().SetCmd8Silent(true);
    ASSERT_TRUE(h.RunToEnd());
    EXPECT_EQ(init, SDR_Success);
    EXPECT_EQ(got, expect);
  }
}

// The kit's sector routines: an SDHC card gets the sector number (a sector
// past 4 GiB lands there, nothing written at the 32-bit wrap), a byte-
// addressed card its byte address; a sector past the card's end is
// refused before any command, and nothing is written anywhere.
TEST(SdDriverLimits, SectorsPast4GiBAndPastTheCard) {
  struct Case {
    const char* what;
    SdType type;
    uint64_t size;
    uint32_t sector;
    bool taken;
  } cases[] = {{"SDHC 40 GB, past 4 GiB", SdType::kSdhc, 40ull << 30, 9000005, true},
               {"SDHC 40 GB, last sector", SdType::kSdhc, 40ull << 30, (40u << 21) - 1, true},
               {"SDHC 40 GB, past the end", SdType::kSdhc, 40ull << 30, 40u << 21, false},
               {"SDSC 64 MiB, last sector", SdType::kSdsc2, 64ull << 20, (64u << 11) - 1, true},
               {"SDSC 64 MiB, past 4 GiB", SdType::kSdsc2, 64ull << 20, (1u << 23) + 5, false},
               {"MMC 64 MiB, past the end", SdType::kMmc, 64ull << 20, 64u << 11, false}};
  for (const Case& c : cases) {
    TempImage img(c.size);
    const std::vector<uint8_t> data = Pattern(static_cast<uint8_t>(c.sector));
    const uint64_t wrapped = (uint64_t{c.sector} * 512 % (1ull << 32)) / 512;
    const std::vector<uint8_t> at_wrap = img.Block(wrapped);
    uint32_t wr = 9, rd = 9;
    std::vector<uint8_t> back(512);
    test::ModuleHarness h([&] {
      BusUp();
      SD_Init();
      std::vector<uint8_t> copy = data;
      wr = DFS_WriteSector(0, copy.data(), c.sector, 1);
      rd = DFS_ReadSector(0, back.data(), c.sector, 1);
    });
    SdCard& card = h.Board().Get<SdCard>();
    card.Insert(img.image, c.type);
    ASSERT_TRUE(h.RunToEnd());
    EXPECT_EQ(wr, c.taken ? 0u : 1u) << c.what;
    EXPECT_EQ(rd, c.taken ? 0u : 1u) << c.what;
    if (c.taken) {
      EXPECT_EQ(img.Block(c.sector), data) << c.what;
      EXPECT_EQ(back, data) << c.what;
    }
    if (wrapped != c.sector) {
      EXPECT_EQ(img.Block(wrapped), at_wrap) << c.what << ": written at the 32-bit wrap";
    }
    for (const auto& [cmd, arg] : card.Commands())
      EXPECT_FALSE(!c.taken && (cmd == 17 || cmd == 24)) << c.what << ": CMD" << int(cmd) << " " << arg;
  }
}

// A volume larger than its card (a FAT32 image cut short, FSInfo naming a
// free cluster past the card's end): the kit's write there is refused, and
// the test file reports failure instead of "saved".
TEST(SdDriverLimits, AFileOnAVolumeLargerThanItsCardFails) {
  TempImage img(600ull << 20);
  uint8_t bs[512], fsinfo[512];
  img.image->Read(2048, bs);
  const uint32_t spc = bs[13], reserved = bs[14] | bs[15] << 8, fatsz = bs[36] | bs[37] << 8 | bs[38] << 16;
  const uint64_t data = 2048 + reserved + 2ull * fatsz;
  const uint64_t card_blocks = (520ull << 20) / 512;
  const uint32_t past_end = static_cast<uint32_t>((card_blocks - data) / spc + 2 + 10);
  img.image->Read(2049, fsinfo);
  for (int i = 0; i < 4; i++) fsinfo[492 + i] = static_cast<uint8_t>(past_end >> (8 * i));
  img.image->Write(2049, fsinfo);
  ASSERT_EQ(::truncate(img.image->Path().c_str(), static_cast<off_t>(card_blocks * 512)), 0);
  std::string error;
  std::shared_ptr<SdImage> cut(SdImage::Open(img.image->Path(), error).release());
  ASSERT_TRUE(cut) << error;
  unsigned char made = 9;
  test::ModuleHarness h([&] {
    BusUp();
    SD_Init();
    unsigned int times[10] = {};
    unsigned short temps[10] = {}, press[10] = {};
    made = SD_Make_File(times, temps, press);
  });
  SdCard& card = h.Board().Get<SdCard>();
  card.Insert(cut, SdType::kSdhc);
  ASSERT_TRUE(h.RunToEnd());
  EXPECT_EQ(made, 0) << "reported as written";
  for (const auto& [cmd, arg] : card.Commands())
    EXPECT_FALSE((cmd == 17 || cmd == 24) && arg >= card_blocks) << "CMD" << int(cmd) << " " << arg << " sent";
}

}  // namespace
