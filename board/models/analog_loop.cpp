/*
 * Picks the level that ADC channel 3 sees, converts it to a code, and parses levels given as text.
 */
#include "analog_loop.h"

#include <charconv>
#include <cmath>

namespace board {

std::optional<double> AnalogLoop::ParseMillivolts(std::string_view text, std::string& error) {
  double mv = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), mv);
  // Trailing characters, as in "12x", fail the end test, and the negated range test also rejects
  // NaN.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !(mv >= 0 && mv <= kMaxMillivolts)) {
    error = "analog level \"" + std::string(text) + "\" is not a number of millivolts from 0 to 5000 (e.g. 1500 or 2891.07)";
    return std::nullopt;
  }
  return mv;
}

double AnalogLoop::InputMillivolts() const {
  if (input_mv_) return *input_mv_;
  return board_source_ ? board_source_() : 0;
}

uint32_t AnalogLoop::Channel3Code() const {
  if (plugged_) return dac_.OutputCode(0);
  // Rounded to the nearest code: 1500 mV / 0.706 is 2124.6, giving 2125.
  const double code = std::round(InputMillivolts() / Dac::kMillivoltsPerCode);
  return code <= 0 ? 0 : code >= 4095 ? 4095 : static_cast<uint32_t>(code);
}

}  // namespace board
