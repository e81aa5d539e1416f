// Simulated time: counted in cycles of the 96 MHz master clock.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace board {

using SimTime = uint64_t;
inline constexpr SimTime kTicksPerSecond = 96'000'000;
inline constexpr SimTime kTicksPerMs = kTicksPerSecond / 1000;
inline constexpr SimTime kTicksPerUs = kTicksPerSecond / 1'000'000;

constexpr SimTime Seconds(uint64_t s) { return s * kTicksPerSecond; }
constexpr SimTime Millis(uint64_t ms) { return ms * kTicksPerMs; }
constexpr SimTime Micros(uint64_t us) { return us * kTicksPerUs; }
// Ticks of the master clock in one period of a clock of hz.
constexpr SimTime PeriodOf(uint64_t hz) { return hz ? (kTicksPerSecond + hz / 2) / hz : 0; }

// "250ms", "2s", "50us", "3d", "1.5h", "90min": nullopt on anything else.
std::optional<SimTime> ParseDuration(std::string_view text);
inline constexpr const char* kDurationForms = "a number followed by us, ms, s, min, h or d (e.g. 250ms, 2s, 1.5h)";
// "12.345 s"
std::string FormatTime(SimTime t);

}  // namespace board
