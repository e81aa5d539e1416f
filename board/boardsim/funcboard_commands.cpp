#include "funcboard_commands.h"

#include <charconv>
#include <cstdio>
#include <optional>

#include "models/bmp085.h"
#include "models/current_sensor.h"
#include "models/ds1621s.h"
#include "models/mcp23s18.h"

namespace board {

namespace {
struct SensorRange {
  const char* name;
  const char* unit;
  double low, high;
};
constexpr SensorRange kSensors[] = {
    {"pressure", "Pa", 30000, 110000}, {"temperature", "degC", -40, 85}, {"current", "mA", 0, 20000}};
constexpr const char* kSensorNames = "pressure (Pa), temperature (degC), current (mA)";

struct Reading {
  const SensorRange* sensor;
  double value;
};

std::optional<Reading> ParseSensor(const std::string& name, const std::string& value, std::string& error) {
  const SensorRange* sensor = nullptr;
  for (const SensorRange& s : kSensors)
    if (name == s.name) sensor = &s;
  if (!sensor) {
    error = "unknown sensor \"" + name + "\"; accepted: " + kSensorNames;
    return std::nullopt;
  }
  double v = 0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
  char range[96];
  std::snprintf(range, sizeof range, "%s from %g to %g %s", sensor->name, sensor->low, sensor->high, sensor->unit);
  if (value.empty() || ec != std::errc() || end != value.data() + value.size() || !(v >= sensor->low && v <= sensor->high)) {
    error = "sensor value \"" + value + "\" is not a " + range;
    return std::nullopt;
  }
  return Reading{sensor, v};
}

void Apply(const Reading& r, BoardConfig& config) {
  const std::string name = r.sensor->name;
  if (name == "pressure") config.pressure_pa = r.value;
  if (name == "temperature") config.temperature_c = r.value;
  if (name == "current") config.current_ma = r.value;
}

void Apply(const Reading& r, Board& b) {
  const std::string name = r.sensor->name;
  if (name == "pressure") b.Get<Bmp085>().SetPressure(r.value);
  if (name == "temperature") {
    b.Get<Bmp085>().SetTemperature(r.value);
    b.Get<Ds1621s>().SetTemperature(r.value);
  }
  if (name == "current") b.Get<CurrentSensor>().SetCurrentMa(r.value);
}

// 0x and one to four hex digits, or a decimal number below 65536.
std::optional<uint16_t> ParseWord(const std::string& s, std::string& error) {
  const bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
  const char* first = s.data() + (hex ? 2 : 0);
  unsigned v = 0;
  const auto [end, ec] = std::from_chars(first, s.data() + s.size(), v, hex ? 16 : 10);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size() || v > 0xFFFF || (hex && s.size() > 6)) {
    error = "expander word \"" + s + "\" is not 0x and 1 to 4 hex digits (0xAA55) or a number from 0 to 65535";
    return std::nullopt;
  }
  return static_cast<uint16_t>(v);
}

std::string Hex4(unsigned v) {
  char b[8];
  std::snprintf(b, sizeof b, "0x%04X", v & 0xFFFF);
  return b;
}
}  // namespace

bool ParseSensorOption(const std::string& value, Options& out, std::string& error) {
  const size_t eq = value.find('=');
  if (eq == std::string::npos) {
    error = "--sensor needs NAME=VALUE (" + std::string(kSensorNames) + "), not \"" + value + "\"";
    return false;
  }
  const auto r = ParseSensor(value.substr(0, eq), value.substr(eq + 1), error);
  if (!r) {
    error = "--sensor: " + error;
    return false;
  }
  Apply(*r, out.session.board);
  return true;
}

void AddFuncBoardCommands(ScenarioRunner& runner) {
  runner.Add("sensor", {"sensor NAME VALUE",
                        [](const auto& a) {
                          std::string e = ExpectArgs(a, 2, 2, "sensor NAME VALUE");
                          if (e.empty()) ParseSensor(a[0], a[1], e);
                          return e;
                        },
                        [](ScenarioRunner& r, const auto& a) {
                          std::string e;
                          Apply(*ParseSensor(a[0], a[1], e), r.GetSession().GetBoard());
                          return std::string();
                        }});
  runner.Add("expect-expander", {"expect-expander WORD",
                                 [](const auto& a) {
                                   std::string e = ExpectArgs(a, 1, 1, "expect-expander WORD");
                                   if (e.empty()) ParseWord(a[0], e);
                                   return e;
                                 },
                                 [](ScenarioRunner& r, const auto& a) {
                                   std::string e;
                                   const uint16_t want = *ParseWord(a[0], e);
                                   const Mcp23s18& x = r.GetSession().GetBoard().Get<Mcp23s18>();
                                   const uint16_t mask = x.OutputMask();
                                   if (((x.Levels() ^ want) & mask) == 0) return std::string();
                                   return "the expander's outputs are " + Hex4(x.Levels() & mask) + " (outputs " +
                                          Hex4(mask) + "), expected " + Hex4(want & mask);
                                 }});
}

}  // namespace board
