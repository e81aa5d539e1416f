// What ADC channel 3 converts: the loop-back plug, else a level from
// outside, else (function-board configuration) the current sensor, else 0.
#include <gtest/gtest.h>

#include <cmath>

#include "board.h"
#include "models/analog_loop.h"
#include "models/current_sensor.h"
#include "models/dac.h"

namespace {

TEST(CurrentSensor, Channel3TakesTheLoopBackThenAnOutsideLevelThenTheSensor) {
  // Turns millivolts into the nearest DAC code with the model's own scale, so the expected values
  // follow if that scale changes.
  auto code = [](double mv) { return static_cast<uint32_t>(std::lround(mv / board::Dac::kMillivoltsPerCode)); };
  struct Case {
    const char* what;
    bool func_board;
    double current_ma;
    std::optional<double> outside_mv;
    uint32_t want;
  } cases[] = {
      {"no current", true, 0, std::nullopt, code(1600)},
      {"10 A", true, 10000, std::nullopt, code(2300)},
      {"20 A passes the top code", true, 20000, std::nullopt, 4095},
      {"an outside level wins", true, 10000, 500.0, code(500)},
      {"without the function-board configuration", false, 10000, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    board::BoardConfig config;
    config.func_board = c.func_board;
    config.current_ma = c.current_ma;
    config.analog_in_mv = c.outside_mv;
    board::Board b(config);
    board::AnalogLoop& loop = b.Get<board::AnalogLoop>();
    EXPECT_EQ(loop.Channel3Code(), c.want) << c.what;
    // The plug outranks the outside level as well: the 500 mV row also drops to 0 here.
    loop.SetLoopback(true);
    EXPECT_EQ(loop.Channel3Code(), 0u) << c.what << ": the plug brings the DAC output (0 after reset)";
  }
}

}  // namespace
