/*
 * Converts between text and ticks of the master clock, reading a number with a unit suffix and
 * printing seconds with three decimals.
 */
#include "sim_time.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace board {

std::optional<SimTime> ParseDuration(std::string_view text) {
  struct Unit {
    const char* suffix;
    double ticks;
  };
  // The order matters: "250ms" also ends in "s", so "ms" and "us" must be tried first, or the
  // number left would be "250m" and be refused.
  static constexpr Unit kUnits[] = {
      {"us", static_cast<double>(kTicksPerUs)},         {"ms", static_cast<double>(kTicksPerMs)},
      {"min", 60.0 * kTicksPerSecond},                  {"s", static_cast<double>(kTicksPerSecond)},
      {"h", 3600.0 * kTicksPerSecond},                  {"d", 86400.0 * kTicksPerSecond},
  };
  for (const Unit& u : kUnits) {
    const std::string_view suffix(u.suffix);
    if (text.size() <= suffix.size() || text.substr(text.size() - suffix.size()) != suffix) continue;
    const std::string number(text.substr(0, text.size() - suffix.size()));
    // Keeps out signs, spaces, exponents and hex forms, which strtod would accept.
    if (number.find_first_not_of("0123456789.") != std::string::npos || number.front() == '.') return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(number.c_str(), &end);
    if (end != number.c_str() + number.size() || !std::isfinite(value)) return std::nullopt;
    const double ticks = value * u.ticks;
    // Keeps the rounded result well inside the signed 64-bit range of llround.
    if (ticks > 1.0e18) return std::nullopt;
    return static_cast<SimTime>(std::llround(ticks));
  }
  return std::nullopt;
}

std::string FormatTime(SimTime t) {
  char buf[48];
  // Milliseconds are cut off, not rounded: 191999999 ticks print as 1.999 s.
  std::snprintf(buf, sizeof buf, "%llu.%03llu s", static_cast<unsigned long long>(t / kTicksPerSecond),
                static_cast<unsigned long long>((t % kTicksPerSecond) / kTicksPerMs));
  return buf;
}

}  // namespace board
