// The function board's sampler against the DS1339 and BMP085 models: one
// sample a DS1339 second, and none while the barometer's raw temperature,
// taken as a signed 16-bit number, is not above 0 (above about 51 degC the
// example calibration's UT passes 32767).
#include <gtest/gtest.h>

#include <vector>

#include "bmp085.h"
#include "clk.h"
#include "ds1339_RTC.h"
#include "i2c_soft.h"
#include "itmr.h"
#include "models/bmp085.h"
#include "module_harness.h"
#include "multiplexer.h"
#include "sdcard.h"

namespace {

struct SamplerCase {
  const char* what;
  double celsius;              // at the start
  double later_celsius;        // from 4.5 s on
  std::vector<unsigned> want;  // samples taken by 3.5 s and by 8 s
};
void PrintTo(const SamplerCase& c, std::ostream* os) { *os << c.what; }

class SamplerSkip : public ::testing::TestWithParam<SamplerCase> {};

TEST_P(SamplerSkip, SkipsWhileTheRawTemperatureIsNotAboveZero) {
  const SamplerCase& c = GetParam();
  std::vector<unsigned> taken;
  unsigned short first_temp = 0;
  test::ModuleHarness h([&](board::Board& b) {
    clk_CoreConfig();
    itmr_Init();
    multiplexer_Init();
    MULTI_CS_HIGH;
    i2c_init();
    bmp085_init();
    rtc_set(10, 6, 16, 12, 0, 0);
    clear_log_loop();
    unsigned int times[10] = {};
    unsigned short temps[10] = {}, press[10] = {};
    const uint32_t t0 = itmr_GetTick();
    auto count = [&] {
      unsigned n = 0;
      for (unsigned int t : times) n += t != 0;
      return n;
    };
    while (itmr_GetTick() - t0 < 3500) log_loop(times, temps, press);
    taken.push_back(count());
    while (itmr_GetTick() - t0 < 4500) log_loop(times, temps, press);
    b.Get<board::Bmp085>().SetTemperature(c.later_celsius);
    while (itmr_GetTick() - t0 < 8000) log_loop(times, temps, press);
    taken.push_back(count());
    first_temp = temps[0];
  }, {}, test::TickVectors());
  h.Board().Get<board::Bmp085>().SetTemperature(c.celsius);
  ASSERT_TRUE(h.RunToEnd(board::Seconds(60)));
  EXPECT_EQ(taken, c.want);
  if (c.want.back() > 0) {
    EXPECT_GT(first_temp, 0u);
    EXPECT_LT(first_temp, 32768u) << "only readings above 0 as signed 16-bit numbers are kept";
  }
}

INSTANTIATE_TEST_SUITE_P(Temperatures, SamplerSkip,
                         ::testing::Values(SamplerCase{"25 degC throughout", 25, 25, {3, 8}},
                                           SamplerCase{"55 degC throughout", 55, 55, {0, 0}},
                                           SamplerCase{"55 degC, then 25", 55, 25, {0, 5}},
                                           SamplerCase{"25 degC, then 85", 25, 85, {3, 4}}),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

}  // namespace
