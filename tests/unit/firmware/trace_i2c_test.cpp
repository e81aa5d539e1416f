// `--trace i2c` of the board-functions readouts (the DS1339's time, the
// DS1621S's and the BMP085's temperature, as the readout window refreshes
// them): every byte the trace shows a chip take or give is the byte that
// chip's model took or gave, in order, and each transfer has its START,
// addressed chip and STOP.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "bmp085.h"
#include "clk.h"
#include "ds1339_RTC.h"
#include "ds1621s_temp.h"
#include "i2c_soft.h"
#include "itmr.h"
#include "models/bmp085.h"
#include "models/ds1339.h"
#include "models/ds1621s.h"
#include "module_harness.h"
#include "multiplexer.h"

namespace {

using Heard = board::I2cDevice::Heard;

TEST(TraceI2c, ShowsEachByteAsTheChipModelsTookAndGaveIt) {
  std::vector<std::string> lines;
  test::ModuleHarness h([&](board::Board& b) {
    clk_CoreConfig();
    itmr_Init();
    multiplexer_Init();
    MULTI_CS_HIGH;
    i2c_init();
    ds1621S_cont_conversion();
    // Only the refresh is compared: what start-up sent is forgotten on both sides.
    b.Get<board::Ds1339>().TakeHeard();
    b.Get<board::Bmp085>().TakeHeard();
    b.Get<board::Ds1621s>().TakeHeard();
    b.Trace().SetSink([&](const std::string& line) { lines.push_back(line); });
    b.Trace().Enable(board::TraceKind::kI2c, true);
    ds1339_read_time();
    ds1621s_readTemp();
    bmp085_read_temperature();
    b.Trace().Enable(board::TraceKind::kI2c, false);
  });
  ASSERT_TRUE(h.RunToEnd());
  board::Board& b = h.Board();

  // "12.345 us I2C: write 0x0F ACK (DS1339)", "... I2C: read 0x12 from BMP085, master NACK"
  const std::regex byte_line(R"(^\d+\.\d{3} us I2C: (write|read) 0x([0-9A-F]{2}) (?:ACK \(|NACK \(|from )([A-Z0-9]+))");
  const std::regex frame_line(R"(^\d+\.\d{3} us I2C: (START|repeated START|STOP|address 0x[0-9A-F]{2} [RW] ACK \(([A-Z0-9]+)\)))");
  std::map<std::string, std::vector<Heard>> traced;
  std::map<std::string, int> addressed;
  int starts = 0, stops = 0;
  for (const std::string& line : lines) {
    std::smatch m;
    if (std::regex_search(line, m, byte_line)) {
      traced[m[3]].push_back({m[1] == "read", static_cast<uint8_t>(std::stoi(m[2], nullptr, 16))});
    } else if (std::regex_search(line, m, frame_line)) {
      if (m[1] == "START") starts++;
      if (m[1] == "STOP") stops++;
      if (m[2].matched) addressed[m[2]]++;
    } else {
      ADD_FAILURE() << "a line the trace should not have: " << line;
    }
  }
  const std::map<std::string, std::vector<Heard>> models = {{"DS1339", b.Get<board::Ds1339>().TakeHeard()},
                                                            {"DS1621S", b.Get<board::Ds1621s>().TakeHeard()},
                                                            {"BMP085", b.Get<board::Bmp085>().TakeHeard()}};
  for (const auto& [chip, heard] : models) {
    SCOPED_TRACE(chip);
    EXPECT_FALSE(heard.empty()) << "the refresh reads every chip";
    EXPECT_EQ(traced[chip], heard);
    EXPECT_GT(addressed[chip], 0);
  }
  EXPECT_EQ(traced.size(), models.size()) << "bytes of a chip that is not on the bus";
  EXPECT_EQ(starts, stops) << "every transfer ends with a STOP";
  EXPECT_GE(starts, 3);
}

}  // namespace
