// The card-information window of the function board on every card type and
// size the card model offers: version, the CSD and the CID on one row each,
// the bus clock from TRAN_SPEED and the capacity in MB for every type.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bmp085.h"
#include "clk.h"
#include "console.h"
#include "disp.h"
#include "ds1339_RTC.h"
#include "func_main.h"
#include "i2c_soft.h"
#include "input_harness.h"
#include "itmr.h"
#include "models/sd_card.h"
#include "module_harness.h"
#include "multiplexer.h"
#include "screen_text.h"
#include "sdcard.h"
#include "spi.h"

namespace {

using board::SdImage;
using board::SdType;

std::string Hex8(const uint8_t* bytes) {
  char text[17];
  for (int i = 0; i < 8; i++) std::snprintf(text + 2 * i, 3, "%02X", bytes[i]);
  return text;
}

struct InfoCase {
  const char* name;
  SdType type;
  uint64_t size;
  const char* version;  // row 0
  const char* clock;    // row 3
  const char* capacity; // row 4
};
void PrintTo(const InfoCase& c, std::ostream* os) { *os << c.name; }

class CardInformation : public ::testing::TestWithParam<InfoCase> {};

TEST_P(CardInformation, ShowsTheRegistersOnARowEachAndTheCapacityInMegabytes) {
  const InfoCase& c = GetParam();
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("sd_screens_" + std::to_string(::getpid()) + "_" + c.name);
  std::filesystem::create_directories(dir);
  std::string error;
  std::shared_ptr<SdImage> image(SdImage::Create((dir / "card.img").string(), c.size, error).release());
  ASSERT_TRUE(image) << error;
  test::ModuleHarness h([&] {
    clk_CoreConfig();
    itmr_Init();
    disp_Init();
    console_Init();
    multiplexer_Init();
    MULTI_CS_HIGH;
    spi_Init();
    wnd_sd_info();
  });
  board::Board* b = &h.Board();
  board::SdCard& card = b->Get<board::SdCard>();
  card.Insert(image, c.type);
  ASSERT_TRUE(h.RunToEnd());
  const board::LcdText font = test::Font();
  const std::string rows[] = {c.version, "CSD: " + Hex8(card.Csd().data()), "CID: " + Hex8(card.Cid().data()),
                              c.clock, c.capacity};
  for (int row = 0; row < 5; row++) {
    EXPECT_TRUE(font.RowIs(b->GetLcd(), row, test::Cp1251(rows[row])))
        << "row " << row << " shows \"" << font.Decode(b->GetLcd(), row) << "\", not \"" << rows[row] << "\"";
  }
  EXPECT_EQ(font.Decode(b->GetLcd(), 1).size(), 21u) << "the CSD row fills the 21 columns";
  std::filesystem::remove_all(dir);
}

// CSD version 1 cards (SDSC, MMC) give their size as (C_SIZE + 1) x
// 2^(C_SIZE_MULT + 2) blocks of READ_BL_LEN bytes, SDHC in 512 KiB units:
// all in MB alike. A 2 GiB SDSC card needs 1024-byte blocks; 4100 KiB is
// shown in whole MB; the 5 GiB SDHC card has more than the firmware reaches.
INSTANTIATE_TEST_SUITE_P(
    Cards, CardInformation,
    ::testing::Values(
        InfoCase{"sdsc1_64M", SdType::kSdsc1, 64ull << 20, "Card version: 1", "Max bus clk.: 25 MHz", "Capacity: 64 MB"},
        InfoCase{"sdsc2_2G", SdType::kSdsc2, 2ull << 30, "Card version: 2", "Max bus clk.: 25 MHz",
                 "Capacity: 2048 MB"},
        InfoCase{"sdsc2_4100K", SdType::kSdsc2, 4100ull << 10, "Card version: 2", "Max bus clk.: 25 MHz",
                 "Capacity: 4 MB"},
        InfoCase{"mmc_32M", SdType::kMmc, 32ull << 20, "Card version: 3", "Max bus clk.: 20 MHz", "Capacity: 32 MB"},
        InfoCase{"sdhc_64M", SdType::kSdhc, 64ull << 20, "Card version: 4", "Max bus clk.: 25 MHz", "Capacity: 64 MB"},
        InfoCase{"sdhc_5G", SdType::kSdhc, 5ull << 30, "Card version: 4", "Max bus clk.: 25 MHz",
                 "Capacity: 5120 MB"}));

// TRAN_SPEED codes of the SD physical layer: 25 MHz default speed, 50 MHz
// high speed, 100 and 200 MHz of UHS cards, 20 MHz of MMC.
TEST(CardInformation, BusClockFromTranSpeed) {
  const struct {
    uint32_t code;
    unsigned mhz;
  } cases[] = {{0x32, 25}, {0x5A, 50}, {0x0B, 100}, {0x2B, 200}, {0x2A, 20}, {0x00, 0}, {0x36, 0}};
  for (const auto& c : cases) EXPECT_EQ(sd_MaxBusClkMHz(c.code), c.mhz) << std::hex << "0x" << c.code;
}

}  // namespace

namespace {

unsigned Taken(const unsigned int* times) {
  unsigned n = 0;
  for (int i = 0; i < 10; i++) n += times[i] != 0;
  return n;
}

// How long the sampler holds the main loop per call while a series is taken,
// and how long the microSD window's file takes (mount, directory, file).
TEST(SdWindowBench, DISABLED_SamplerCallsAndTheTestFile) {
  std::vector<double> idle_ms, sample_ms;
  double file_ms = 0, init_ms = 0;
  unsigned char made = 0;
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("sd_bench_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string error;
  std::shared_ptr<SdImage> image(SdImage::Create((dir / "card.img").string(), 64ull << 20, error).release());
  ASSERT_TRUE(image) << error;
  test::ModuleHarness h([&](board::Board& b) {
    clk_CoreConfig();
    itmr_Init();
    multiplexer_Init();
    MULTI_CS_HIGH;
    spi_Init();
    i2c_init();
    bmp085_init();
    rtc_set(10, 6, 16, 12, 0, 0);
    clear_log_loop();
    unsigned int times[10] = {};
    unsigned short temps[10] = {}, press[10] = {};
    const uint32_t end = itmr_GetTick() + 13000;
    while (itmr_GetTick() < end) {
      const unsigned before = Taken(times);
      const board::SimTime t0 = b.GetClock().Now();
      log_loop(times, temps, press);
      const double ms = test::Ms(b.GetClock().Now() - t0);
      if (ms > 0.01) (Taken(times) != before ? sample_ms : idle_ms).push_back(ms);
    }
    board::SimTime t0 = b.GetClock().Now();
    SD_Init();
    init_ms = test::Ms(b.GetClock().Now() - t0);
    t0 = b.GetClock().Now();
    made = SD_Make_File(times, temps, press);
    file_ms = test::Ms(b.GetClock().Now() - t0);
  });
  h.Board().Get<board::SdCard>().Insert(image, SdType::kSdhc);
  ASSERT_TRUE(h.RunToEnd());
  std::filesystem::remove_all(dir);
  EXPECT_EQ(made, 1);
  ASSERT_FALSE(idle_ms.empty());
  ASSERT_FALSE(sample_ms.empty());
  std::sort(idle_ms.begin(), idle_ms.end());
  std::printf("sampler calls without a sample: 10%% %.1f, median %.1f, 90%% %.1f ms\n", idle_ms[idle_ms.size() / 10],
              idle_ms[idle_ms.size() / 2], idle_ms[idle_ms.size() * 9 / 10]);
  const auto [imin, imax] = std::minmax_element(idle_ms.begin(), idle_ms.end());
  const auto [smin, smax] = std::minmax_element(sample_ms.begin(), sample_ms.end());
  std::printf("sampler: %zu calls without a sample %.1f..%.1f ms, %zu with one %.1f..%.1f ms\n", idle_ms.size(), *imin,
              *imax, sample_ms.size(), *smin, *smax);
  std::printf("microSD window: SD_Init %.1f ms, test file (mount, KVR_FUNC, file) %.1f ms\n", init_ms, file_ms);
}

}  // namespace
