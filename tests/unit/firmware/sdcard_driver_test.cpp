// The SD card driver, the SPI bus and the decoder against the card model on
// the board: every card type, addressing, CSD, CRC, data responses, and the
// bounded waits without a card.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "chip_lib.h"
#include "clk.h"
#include "itmr.h"
#include "bmp085.h"
#include "ds1339_RTC.h"
#include "i2c_soft.h"
#include "log.h"
#include "models/bmp085.h"
#include "models/sd_card.h"
#include "models/ssp.h"
#include "module_harness.h"
#include "multiplexer.h"
#include "sdcard.h"
#include "spi.h"
#include "wdt.h"

namespace {

using board::SdCard;
using board::SdImage;
using board::SdType;

// A fresh formatted image in a temporary folder, with a known pattern in blocks 2..3.
class CardImage {
 public:
  // Process id and counter together keep folders apart, both for several images in one run and for
  // test processes running side by side. The pattern byte is (b * 31 + i * 7) mod 256, so block 2
  // starts 62, 69, 76 and block 3 starts 93, 100, 107; a read from the wrong one of the two cannot
  // match.
  explicit CardImage(uint64_t size = 8ull << 20) {
    dir_ = std::filesystem::temp_directory_path() / ("sdcard_driver_" + std::to_string(::getpid()) + "_" +
                                                     std::to_string(counter_++));
    std::filesystem::create_directories(dir_);
    std::string error;
    image = std::shared_ptr<SdImage>(SdImage::Create((dir_ / "card.img").string(), size, error).release());
    EXPECT_TRUE(image) << error;
    for (uint64_t b = 2; b < 4; b++) {
      std::vector<uint8_t> data(512);
      for (size_t i = 0; i < data.size(); i++) data[i] = static_cast<uint8_t>(b * 31 + i * 7);
      image->Write(b, data.data());
    }
  }
  // Members are destroyed after this body, so the folder goes while `image` is still held. The
  // tests declare the CardImage before the harness, which is therefore torn down first.
  ~CardImage() { std::filesystem::remove_all(dir_); }
  // Reads through the same image object the card model was given, so after a run it shows what the
  // card stored, not the pattern written at the start.
  std::vector<uint8_t> Block(uint64_t b) const {
    std::vector<uint8_t> data(512);
    image->Read(b, data.data());
    return data;
  }
  // Shared, because a test hands it to the card model and still reads blocks through it after the
  // run.
  std::shared_ptr<SdImage> image;

 private:
  static inline int counter_ = 0;
  std::filesystem::path dir_;
};

// Each firmware body in this file calls this first. The tests below read itmr_GetTick() and expect
// bit rates derived from 96 MHz, so the clock and the timer have to be up before anything is
// measured.
void BusUp() {
  clk_CoreConfig();
  itmr_Init();
  multiplexer_Init();
  spi_Init();
  MULTI_CS_HIGH;
}

// `csd_version` is the raw structure number the driver leaves in CardCSDVer, not the card's
// generation: both SDSC types expect 0, SDHC 1 and MMC 2.
struct TypeCase {
  const char* name;
  SdType type;
  SDCardType_TypeDef expect;
  uint8_t csd_version;
};
// googletest finds this by argument-dependent lookup and prints the name in place of the raw bytes
// of the struct.
void PrintTo(const TypeCase& c, std::ostream* os) { *os << c.name; }

class EveryCardType : public ::testing::TestWithParam<TypeCase> {};

TEST_P(EveryCardType, InitialisesReadsCsdAndCidAndAddressesBlocks) {
  const TypeCase& c = GetParam();
  CardImage img;
  // All four start as a failure code, so a call that is never reached cannot pass for a success.
  SDResult_TypeDef init = SDR_Timeout, csd = SDR_Timeout, cid = SDR_Timeout, rd = SDR_Timeout;
  SDCard_TypeDef card{};
  std::vector<uint8_t> block(512);
  // The body runs as the firmware inside RunToEnd(), not here in the constructor. That is why the
  // card can be inserted further down and still be found by SD_Init().
  test::ModuleHarness h([&] {
    BusUp();
    init = SD_Init();
    csd = SD_ReadCSD();
    cid = SD_ReadCID();
    // The driver keeps its findings in the global SDCard. The copy is taken once CSD and CID are
    // both read, and the checks use only the copy.
    card = SDCard;
    rd = SD_ReadBlock(1024, block.data(), 512);
  });
  SdCard& model = h.Board().Get<SdCard>();
  model.Insert(img.image, c.type);
  ASSERT_TRUE(h.RunToEnd());
  EXPECT_EQ(init, SDR_Success);
  EXPECT_EQ(csd, SDR_Success);
  EXPECT_EQ(cid, SDR_Success);
  EXPECT_EQ(card.CardType, c.expect);
  EXPECT_EQ(card.CardCSDVer, c.csd_version);
  EXPECT_EQ(card.CardBlockSize, 512u);
  EXPECT_EQ(card.CardCapacity, (8u << 20) / 1024) << "KiB for every card type";
  EXPECT_EQ(std::vector<uint8_t>(card.CSD, card.CSD + 16), std::vector<uint8_t>(model.Csd().begin(), model.Csd().end()));
  EXPECT_EQ(std::vector<uint8_t>(card.CID, card.CID + 16), std::vector<uint8_t>(model.Cid().begin(), model.Cid().end()));
  EXPECT_EQ(rd, SDR_Success);
  EXPECT_EQ(block, img.Block(2)) << "byte address 1024 is block 2";
  // SDHC: block address, no CMD16; the others: byte address after CMD16 512.
  bool cmd16 = false;
  uint32_t cmd17_arg = 0;
  // The last command of each number wins. `cmd16` stays false if no CMD16 was sent, which is what
  // SDHC expects. The read at byte 1024 must appear as argument 1024 / 512 = 2 on SDHC and as 1024
  // on the other types.
  for (const auto& [cmd, arg] : model.Commands()) {
    if (cmd == 16) cmd16 = arg == 512;
    if (cmd == 17) cmd17_arg = arg;
  }
  EXPECT_EQ(cmd16, c.type != SdType::kSdhc);
  EXPECT_EQ(cmd17_arg, c.type == SdType::kSdhc ? 2u : 1024u);
  // The bus is left fast after a successful start.
  EXPECT_DOUBLE_EQ(h.Board().Get<board::Ssp>().BitRate(), 96e6 / 66);
}

INSTANTIATE_TEST_SUITE_P(Types, EveryCardType,
                         ::testing::Values(TypeCase{"sdsc1", SdType::kSdsc1, SDCT_SDSC_V1, 0},
                                           TypeCase{"sdsc2", SdType::kSdsc2, SDCT_SDSC_V2, 0},
                                           TypeCase{"sdhc", SdType::kSdhc, SDCT_SDHC, 1},
                                           TypeCase{"mmc", SdType::kMmc, SDCT_MMC, 2}));

TEST(SdDriver, CsdVersion2CapacityIs512TimesCSizePlusOne) {
  CardImage img(40ull << 20);
  SDCard_TypeDef card{};
  test::ModuleHarness h([&] {
    BusUp();
    SD_Init();
    SD_ReadCSD();
    card = SDCard;
  });
  h.Board().Get<SdCard>().Insert(img.image, SdType::kSdhc);
  ASSERT_TRUE(h.RunToEnd());
  // C_SIZE is a 22-bit field: the low six bits of byte 7, then bytes 8 and 9. Taking it from the
  // raw register checks the driver's capacity against the card's own bytes. Here 512 * (79 + 1) =
  // 40960 KiB, which is 40 MiB.
  const uint32_t c_size = (card.CSD[7] & 0x3F) << 16 | card.CSD[8] << 8 | card.CSD[9];
  EXPECT_EQ(c_size, 79u);  // 40 MiB = 80 units of 512 KiB
  EXPECT_EQ(card.CardCapacity, 512u * (c_size + 1));
  EXPECT_EQ(card.CardBlockSize, 512u);
}

// CMD8 carries 0x1AA and the card must echo it. Flipping the lowest bit makes the echo 0x1AB, and
// the driver has to refuse the card, not carry on with another type. An SDHC card is used because
// version 1 cards do not know CMD8.
TEST(SdDriver, WrongCheckPatternIsUnsupported) {
  CardImage img;
  SDResult_TypeDef init = SDR_Success;
  test::ModuleHarness h([&] {
    BusUp();
    init = SD_Init();
  });
  SdCard& model = h.Board().Get<SdCard>();
  model.Insert(img.image, SdType::kSdhc);
  model.SetCheckPatternXor(0x01);  // echoes 0x1AB
  ASSERT_TRUE(h.RunToEnd());
  EXPECT_EQ(init, SDR_Unsupported);
}

// A CRC error does not mean an untouched buffer: the block arrives in full and only the result
// code tells of the mismatch. CRC_rcv and CRC_loc are driver globals that still hold the two
// differing sums after the read. Byte address 3 * 512 is block 3, as this card type is
// byte-addressed.
TEST(SdDriver, CrcMismatchKeepsTheDataAndSaysSo) {
  CardImage img;
  SDResult_TypeDef rd = SDR_Success;
  std::vector<uint8_t> block(512);
  board::FaultSet faults;
  faults.Add("sd-read-crc");
  test::ModuleHarness h(
      [&] {
        BusUp();
        SD_Init();
        rd = SD_ReadBlock(3 * 512, block.data(), 512);
      },
      faults);
  h.Board().Get<SdCard>().Insert(img.image, SdType::kSdsc2);
  ASSERT_TRUE(h.RunToEnd());
  EXPECT_EQ(rd, SDR_CRCError);
  EXPECT_EQ(block, img.Block(3));
  EXPECT_NE(CRC_rcv, CRC_loc);
}

// `first` and `second` are the results of two writes in a row, to blocks 2 and 3. `stored` says
// whether block 2 holds the new data afterwards, which is independent of the result code.
struct WriteCase {
  const char* fault;
  SDResult_TypeDef first, second;
  bool stored;
};
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.fault; }

class DataResponses : public ::testing::TestWithParam<WriteCase> {};

// 0x0B, 0x0D and anything else (a card stuck busy answers 0x00) map to
// their codes; an accepted block is in the image file at once.
TEST_P(DataResponses, MapToTheirResultCodes) {
  const WriteCase& c = GetParam();
  CardImage img;
  SDResult_TypeDef first = SDR_Success, second = SDR_Success;
  // The constant 0x3C differs from the pattern already in block 2, so finding it there proves that
  // the write arrived.
  std::vector<uint8_t> data(512, 0x3C);
  board::FaultSet faults;
  if (*c.fault) faults.Add(c.fault);
  test::ModuleHarness h(
      [&] {
        BusUp();
        SD_Init();
        first = SD_WriteBlock(2 * 512, data.data(), 512);
        // The second write shows the state the first one leaves behind. After "sd-busy" the two
        // codes differ: a time-out first, then a write error.
        second = SD_WriteBlock(3 * 512, data.data(), 512);
      },
      faults);
  h.Board().Get<SdCard>().Insert(img.image, SdType::kSdsc2);
  ASSERT_TRUE(h.RunToEnd());
  EXPECT_EQ(first, c.first);
  EXPECT_EQ(second, c.second);
  EXPECT_EQ(img.Block(2) == data, c.stored);
}

// In the busy case the block is stored although the write reports a time-out, because the card
// took the data before it got stuck. A time-out therefore does not tell a caller that the old
// contents are still there.
INSTANTIATE_TEST_SUITE_P(Faults, DataResponses,
                         ::testing::Values(WriteCase{"", SDR_Success, SDR_Success, true},
                                           WriteCase{"sd-write-crc", SDR_WriteCRCError, SDR_WriteCRCError, false},
                                           WriteCase{"sd-write-error", SDR_WriteErrorInternal,
                                                     SDR_WriteErrorInternal, false},
                                           // never leaves busy: the first block reports the time-out,
                                           // the next one meets a card holding MISO at 0x00
                                           WriteCase{"sd-busy", SDR_Timeout, SDR_WriteError, true}));

// Response types 0 and 6 must be turned down before anything is clocked out. The SSP frame count
// is taken inside the firmware body after SD_Init(), whose own traffic would otherwise hide the
// comparison.
TEST(SdDriver, BadResponseTypeLeavesTheBusAlone) {
  CardImage img;
  SDResult_TypeDef r0 = SDR_Success, r6 = SDR_Success;
  uint64_t frames_before = 0, frames_after = 0;
  test::ModuleHarness h([&](board::Board& b) {
    BusUp();
    SD_Init();
    uint8_t resp[5];
    frames_before = b.Get<board::Ssp>().Frames();
    r0 = SD_Cmd(SD_CMD_SEND_STATUS, 0, (SDCmdResp_TypeDef)0, resp);
    r6 = SD_Cmd(SD_CMD_SEND_STATUS, 0, (SDCmdResp_TypeDef)6, resp);
    frames_after = b.Get<board::Ssp>().Frames();
  });
  h.Board().Get<SdCard>().Insert(img.image, SdType::kSdhc);
  ASSERT_TRUE(h.RunToEnd());
  EXPECT_EQ(r0, SDR_BadResponse);
  EXPECT_EQ(r6, SDR_BadResponse);
  EXPECT_EQ(frames_after, frames_before);
}

// `what` names the case because one fault serves several rows. The type still matters there: a
// card that never gets ready ends in SDR_Timeout as SDHC but in SDR_UnknownCard as SDSC version 1
// or MMC.
struct AbsentCase {
  const char* what;
  const char* fault;
  SdType type;
  SDResult_TypeDef expect;
};
void PrintTo(const AbsentCase& c, std::ostream* os) { *os << c.what; }

class NoUsableCard : public ::testing::TestWithParam<AbsentCase> {};

// At the slow clock the retry counts alone would take minutes; SD_Init
// gives its code within about 2 s, and the running watchdog never fires.
TEST_P(NoUsableCard, InitGivesUpWithinTwoSecondsAndTheWatchdogStaysQuiet) {
  const AbsentCase& c = GetParam();
  CardImage img;
  SDResult_TypeDef init = SDR_Success;
  uint32_t took = 0;
  board::FaultSet faults;
  faults.Add(c.fault);
  test::ModuleHarness h(
      [&] {
        BusUp();
        // The watchdog is started before SD_Init() and reloaded by the test only after it, so a
        // long wait inside the driver would show up as a reset.
        wdt_Init();
        const uint32_t t0 = itmr_GetTick();
        init = SD_Init();
        // Unsigned subtraction gives the right span even if the tick counter wraps in between. The
        // limit of 2100 ticks below is the 2 s bound plus a small margin.
        took = itmr_GetTick() - t0;
        wdt_ReLoad();
      },
      faults);
  h.Board().Get<SdCard>().Insert(img.image, c.type);
  ASSERT_TRUE(h.RunToEnd(board::Seconds(20)));
  EXPECT_EQ(init, c.expect);
  EXPECT_LE(took, 2100u);
  EXPECT_TRUE(h.Board().Resets().empty());
}

INSTANTIATE_TEST_SUITE_P(Cards, NoUsableCard,
                         ::testing::Values(AbsentCase{"empty socket", "sd-absent", SdType::kSdhc, SDR_NoResponse},
                                           AbsentCase{"sdhc never ready", "sd-no-idle", SdType::kSdhc, SDR_Timeout},
                                           AbsentCase{"sdsc1 never ready", "sd-no-idle", SdType::kSdsc1,
                                                      SDR_UnknownCard},
                                           AbsentCase{"mmc never ready", "sd-no-idle", SdType::kMmc,
                                                      SDR_UnknownCard}));

TEST(SpiBus, SpeedAndDecoderLines) {
  struct Seen {
    double rate;
    uint32_t pe;  // PE11..PE15 as bits 0..4
  };
  std::vector<Seen> seen;
  uint64_t frames_before = 0, frames_after = 0;
  test::ModuleHarness h([&](board::Board& b) {
    BusUp();
    // Each call appends one record and the checks go by index, so a new snap() in the middle
    // shifts all the expectations after it. Shifting the latch right by 11 puts PE11 in bit 0 and
    // PE15 in bit 4.
    auto snap = [&] {
      seen.push_back({b.Get<board::Ssp>().BitRate(), (b.GetPort('E').Latch() >> 11) & 0x1F});
    };
    SPIx_SetSpeed(0);
    snap();
    SPIx_SetSpeed(1);
    snap();
    SPIx_SetSpeed(200);
    snap();
    multi_Write(1, 0, 0, 0);
    snap();
    multi_CS(7);
    snap();
    frames_before = b.Get<board::Ssp>().Frames();
    unsigned char buf[1] = {0x55};
    // A read of length zero must not touch the bus, hence the equal frame counts around it.
    spi_ReadBuffer(buf, 0);
    frames_after = b.Get<board::Ssp>().Frames();
  });
  ASSERT_TRUE(h.RunToEnd());
  ASSERT_EQ(seen.size(), 5u);
  // The slow rate is 96 MHz / 128 / 66, about 11.4 kHz, and the fast one 96 MHz / 66, about 1.45
  // MHz.
  EXPECT_NEAR(seen[0].rate, 96e6 / 128 / 66, 0.01);
  EXPECT_DOUBLE_EQ(seen[1].rate, 96e6 / 66);
  EXPECT_DOUBLE_EQ(seen[2].rate, seen[1].rate) << "any non-zero divider gives the fast set-up";
  EXPECT_EQ(seen[3].pe, 0x08u) << "PE15 low, PE14..PE11 = 1,0,0,0";
  // 0x18 is bit 4 for PE15 on top of the 0x08 seen before, so PE14 to PE11 still read 1,0,0,0.
  EXPECT_EQ(seen[4].pe, 0x18u) << "multi_CS(7) drives PE15 high";
  EXPECT_EQ(frames_after, frames_before);
}

}  // namespace

namespace {

// Benchmark (run by hand: --gtest_also_run_disabled_tests): simulated time
// and sector traffic of one test file on each card type.
TEST(SdBench, DISABLED_OneTestFileOnSdscAndSdhc) {
  for (SdType type : {SdType::kSdsc2, SdType::kSdhc}) {
    // A new image for each type, so both runs start from an empty card and include creating the
    // directory.
    CardImage img(64ull << 20);
    board::SimTime t0 = 0, t1 = 0, t2 = 0;
    uint64_t r0 = 0, w0 = 0, r1 = 0, w1 = 0;
    test::ModuleHarness h([&](board::Board& b) {
      BusUp();
      SdCard& card = b.Get<SdCard>();
      t0 = b.GetClock().Now();
      SD_Init();
      t1 = b.GetClock().Now();
      // The counters are read after SD_Init(), which keeps its own sector reads out of the file's
      // figures.
      r0 = card.BlocksRead();
      w0 = card.BlocksWritten();
      unsigned int times[10] = {};
      unsigned short temps[10] = {}, press[10] = {};
      const TTime t{16, 6, 10, 12, 34, 56, 0};
      LOG_Init();
      SD_Make_File_At(&t, times, temps, press);
      t2 = b.GetClock().Now();
      r1 = card.BlocksRead();
      w1 = card.BlocksWritten();
    });
    h.Board().Get<SdCard>().Insert(img.image, type);
    ASSERT_TRUE(h.RunToEnd());
    // Simulated time counts 96 MHz ticks, so 96000 of them make one millisecond.
    std::printf("%s: SD_Init %.1f ms; first test file (mount, directory, file) %.1f ms, %llu sector reads, %llu writes\n",
                type == SdType::kSdhc ? "SDHC" : "SDSC", (t1 - t0) / 96000.0, (t2 - t1) / 96000.0,
                (unsigned long long)(r1 - r0), (unsigned long long)(w1 - w0));
  }
}

}  // namespace

namespace {

struct SamplerCase {
  double celsius;
  size_t samples;
};

class Sampler : public ::testing::TestWithParam<SamplerCase> {};

// One sample per new DS1339 second after a one-second pause, ten in all.
TEST_P(Sampler, TakesOneSamplePerNewSecondUpToTen) {
  // A zero in `times` marks a slot not yet filled; the count below relies on it.
  unsigned int times[10] = {};
  unsigned short temps[10] = {}, press[10] = {};
  int raw_temp = 0, mmhg = 0;
  test::ModuleHarness h([&](board::Board& b) {
    BusUp();
    i2c_init();
    bmp085_init();
    rtc_set(10, 6, 16, 12, 0, 0);
    clear_log_loop();
    // Fourteen simulated seconds cover the first pause and ten samples, with some left over to
    // show that sampling stops at ten.
    const uint32_t end = itmr_GetTick() + 14000;
    while (itmr_GetTick() < end) log_loop(times, temps, press);
    raw_temp = bmp085_read_temperature();
    mmhg = get_pressure_mmHg();
  });
  board::Board& b = h.Board();
  b.Get<board::Bmp085>().SetTemperature(GetParam().celsius);
  ASSERT_TRUE(h.RunToEnd());
  size_t taken = 0;
  while (taken < 10 && times[taken] != 0) taken++;
  ASSERT_EQ(taken, GetParam().samples);
  // Times are decimal hhmmss, so 12:00:01 is 120001. Adding one per second holds only within a
  // minute (120059 is followed by 120100), which is why the clock is set to 12:00:00 and the run
  // stays short.
  for (size_t i = 1; i < taken; i++) EXPECT_EQ(times[i], times[i - 1] + 1) << "one sample per second";
  if (taken) {
    EXPECT_GE(times[0], 120001u);
    EXPECT_EQ(temps[9], raw_temp) << "the barometer's raw temperature reading";
    EXPECT_EQ(press[9], mmhg);
  }
}

// The row below zero checks that a frost temperature changes neither the number of samples nor the
// match with the raw reading.
INSTANTIATE_TEST_SUITE_P(Barometer, Sampler, ::testing::Values(SamplerCase{25.0, 10}, SamplerCase{-5.0, 10}));

}  // namespace
