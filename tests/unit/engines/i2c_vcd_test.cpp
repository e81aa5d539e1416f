// One I2C readout of the function board, recorded by boardsim's logic
// analyzer on both engines: every SCL high and low phase lasts at least the
// 5 us of standard mode. The recordings stay in the build folder
// (i2c_readout_host.vcd, i2c_readout_arm.vcd) for GTKWave.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "arm_images.h"

namespace {

// The value changes of one signal of a VCD file: (time in ns, level).
std::vector<std::pair<uint64_t, bool>> Changes(const std::string& path, const std::string& name) {
  std::ifstream in(path);
  std::string line, id;
  std::vector<std::pair<uint64_t, bool>> out;
  uint64_t now = 0;
  while (std::getline(in, line)) {
    if (line.rfind("$var wire 1 ", 0) == 0 && line.find(" " + name + " ") != std::string::npos)
      id = line.substr(12, line.find(' ', 12) - 12);
    else if (!line.empty() && line[0] == '#')
      now = std::stoull(line.substr(1));
    else if (!id.empty() && line.size() == 1 + id.size() && (line[0] == '0' || line[0] == '1') &&
             line.substr(1) == id)
      out.emplace_back(now, line[0] == '1');
  }
  return out;
}

class I2cReadout : public ::testing::TestWithParam<std::string> {};

TEST_P(I2cReadout, KeepsEverySclPhaseAtLeast5us) {
  const std::string engine = GetParam();
  if (engine == "arm") {
    const std::string image = board::ArmImagePath("boardcheck-func");
    SKIP_UNLESS_ARM_IMAGE(image);
  }
  const std::string vcd = "i2c_readout_" + engine + ".vcd";
  // The first readout of the DS1339 comes once the start-up is over, before 5 s.
  const std::string cmd = std::string(BOARD_BIN_DIR) + "/boardsim --engine " + engine +
                          " --run-for 4900ms --vcd " + vcd + " --probe I2C_SCL --probe I2C_SDA boardcheck-func";
  ASSERT_EQ(std::system((cmd + " > /dev/null").c_str()), 0) << cmd;
  const auto scl = Changes(vcd, "I2C_SCL");
  unsigned clocks = 0;
  uint64_t shortest = ~0ull;
  for (size_t i = 0; i + 1 < scl.size(); i++) {
    const uint64_t phase = scl[i + 1].first - scl[i].first;
    if (phase > 1'000'000) continue;  // between transactions: the bus rests
    shortest = std::min(shortest, phase);
    if (scl[i].second) clocks++;
    EXPECT_GE(phase, 5000u) << (scl[i].second ? "high" : "low") << " phase from " << scl[i].first << " ns";
  }
  EXPECT_GE(clocks, 27u) << "a readout: address, register and data bytes";
  std::printf("%s engine: %u SCL clocks, shortest phase %.2f us (%s)\n", engine.c_str(), clocks,
              static_cast<double>(shortest) / 1000, vcd.c_str());
}

INSTANTIATE_TEST_SUITE_P(Engines, I2cReadout, ::testing::Values("host", "arm"),
                         [](const auto& info) { return info.param; });

}  // namespace
