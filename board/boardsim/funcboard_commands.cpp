/*
 * Lets scenarios set the function board's sensors, load its memories and check its expander,
 * memories and clock chip. Words are turned into values by parsers that fill an error text on bad
 * input. A command's check and its run use the same parser, so run can dereference the result
 * without testing it again. The commands reach the chip models directly through the board and do
 * not go over the simulated buses. A run returns an empty string for success, else a line with the
 * value found and the one expected.
 */
#include "funcboard_commands.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>

#include "catalogue/quote.h"
#include "eth_frames.h"
#include "models/bmp085.h"
#include "models/current_sensor.h"
#include "models/ds1339.h"
#include "models/ds1621s.h"
#include "models/fram.h"
#include "models/m95m02.h"
#include "models/mcp23s18.h"
#include "models/mram.h"
#include "models/serial_flash.h"

namespace board {

namespace {
// Both limits are allowed values. The unit is used for messages only; readings are given as plain
// numbers.
struct SensorRange {
  const char* name;
  const char* unit;
  double low, high;
};
// The Apply functions pick a sensor by these names, so a new row does nothing until both of them
// have a branch for it.
constexpr SensorRange kSensors[] = {
    {"pressure", "Pa", 30000, 110000}, {"temperature", "degC", -40, 85}, {"current", "mA", 0, 20000}};

// A value already checked against its sensor's range; the pointer refers to the static table and
// owns nothing.
struct Reading {
  const SensorRange* sensor;
  double value;
};

const SensorRange* FindSensor(std::string_view name) {
  for (const SensorRange& s : kSensors)
    if (name == s.name) return &s;
  return nullptr;
}

// The number must fill the whole word: "25" is a temperature, "25C" is not, and 90 is refused
// because the range ends at 85. On failure the error names the range and nothing is returned.
std::optional<Reading> ParseSensor(std::string_view name, std::string_view value, std::string& error) {
  const SensorRange* sensor = FindSensor(name);
  if (!sensor) {
    error = "unknown sensor " + Quote(name) + "; accepted: " + kSensorNames;
    return std::nullopt;
  }
  double v = 0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
  char range[96];
  std::snprintf(range, sizeof range, "%s from %g to %g %s", sensor->name, sensor->low, sensor->high, sensor->unit);
  // The range test is written as a negated "inside" because from_chars also reads "nan". Every
  // comparison with NaN is false, so this form refuses it, while "below low or above high" would
  // let it through.
  if (value.empty() || ec != std::errc() || end != value.data() + value.size() || !(v >= sensor->low && v <= sensor->high)) {
    error = "sensor value " + Quote(value) + " is not a " + range;
    return std::nullopt;
  }
  return Reading{sensor, v};
}

// Stores the reading in the configuration; the overload below changes the models of an existing
// board instead.
void Apply(const Reading& r, BoardConfig& config) {
  const std::string name = r.sensor->name;
  if (name == "pressure") config.pressure_pa = r.value;
  if (name == "temperature") config.temperature_c = r.value;
  if (name == "current") config.current_ma = r.value;
}

void Apply(const Reading& r, Board& b) {
  const std::string name = r.sensor->name;
  if (name == "pressure") b.Get<Bmp085>().SetPressure(r.value);
  // Two chips measure temperature, and both are set so that the firmware reads the same
  // surroundings from either.
  if (name == "temperature") {
    b.Get<Bmp085>().SetTemperature(r.value);
    b.Get<Ds1621s>().SetTemperature(r.value);
  }
  if (name == "current") b.Get<CurrentSensor>().SetCurrentMa(r.value);
}

// 0x and one to four hex digits, or a decimal number below 65536.
std::optional<uint16_t> ParseWord(const std::string& s, std::string& error) {
  // A bare "0x" does not count as hex; it is read as decimal, stops at the x and is refused.
  const bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
  const char* first = s.data() + (hex ? 2 : 0);
  unsigned v = 0;
  const auto [end, ec] = std::from_chars(first, s.data() + s.size(), v, hex ? 16 : 10);
  // The length limit holds hex to four digits, so "0x00001" is refused although its value is 1.
  // "0xAA55" gives 43605, and "-1" fails because an unsigned from_chars takes no sign.
  if (s.empty() || ec != std::errc() || end != s.data() + s.size() || v > 0xFFFF || (hex && s.size() > 6)) {
    error = "expander word " + Quote(s) + " is not 0x and 1 to 4 hex digits (0xAA55) or a number from 0 to 65535";
    return std::nullopt;
  }
  return static_cast<uint16_t>(v);
}

// A register number 00-10 (hex) and bytes that stay within the chip's registers.
std::string ParseDs1339Expect(const std::vector<std::string>& a, int& reg, Bytes& bytes) {
  // The register is read as hex with or without 0x, so "10" is register 16. reg and bytes are set
  // only when both words are good; an empty result means success.
  const bool prefixed = a[0].size() > 2 && a[0][0] == '0' && (a[0][1] == 'x' || a[0][1] == 'X');
  const char* first = a[0].data() + (prefixed ? 2 : 0);
  unsigned r = 0;
  const auto [end, ec] = std::from_chars(first, a[0].data() + a[0].size(), r, 16);
  if (a[0].empty() || ec != std::errc() || end != a[0].data() + a[0].size() || r >= Ds1339::kRegisters)
    return "DS1339 register " + Quote(a[0]) + " is not a hex number from 00 to 10";
  // Checked after the register, so the count of registers left in the message cannot go below 1.
  // Four bytes from 07 cover 07 to 0A.
  const auto parsed = ParseHex(a[1]);
  if (!parsed || parsed->empty() || r + parsed->size() > Ds1339::kRegisters)
    return "DS1339 bytes " + Quote(a[1]) + " are not 1 to " + std::to_string(Ds1339::kRegisters - r) +
           " hex pairs (registers " + a[0] + " to 10)";
  reg = static_cast<int>(r);
  bytes = *parsed;
  return {};
}

// The mask keeps the text at six characters, which fits the buffer with its closing zero.
std::string Hex4(unsigned v) {
  char b[8];
  std::snprintf(b, sizeof b, "0x%04X", v & 0xFFFF);
  return b;
}

// The memories a scenario loads and checks like a programmer on the chip.
struct MemoryPart {
  const char* name;
  uint32_t size;
  // A plain function that finds the chip in the board it is given, so the constant table holds no
  // state of any one board.
  SpiMemory& (*get)(Board&);
};
// Sizes are in bytes and are the only bounds the memory commands test before they index a chip's
// contents, so none may be larger than its model's array. The eeprom row allows addresses 0 to
// 262143.
constexpr MemoryPart kMemories[] = {
    {"eeprom", 256 * 1024, [](Board& b) -> SpiMemory& { return b.Get<M95m02>(); }},
    {"mram", 512 * 1024, [](Board& b) -> SpiMemory& { return b.Get<Mram>(); }},
    {"fram", 128 * 1024, [](Board& b) -> SpiMemory& { return b.Get<Fram>(); }},
    {"sflash", 8 * 1024 * 1024, [](Board& b) -> SpiMemory& { return b.Get<SerialFlash>(); }},
};

// As ParseMemory returns it, there is at least one byte and address plus length stays within the
// part.
struct MemoryBytes {
  const MemoryPart* part;
  uint32_t address;
  Bytes bytes;
};

// Takes the words PART, ADDRESS and HEX. The error string must be empty on entry, because the end
// of the function tells success from failure by it.
std::optional<MemoryBytes> ParseMemory(const std::vector<std::string>& a, std::string& error) {
  const MemoryPart* part = nullptr;
  for (const MemoryPart& m : kMemories)
    if (a[0] == m.name) part = &m;
  if (!part) {
    error = "unknown memory " + Quote(a[0]) + "; accepted: eeprom, mram, fram, sflash";
    return std::nullopt;
  }
  const bool hex = a[1].size() > 2 && a[1][0] == '0' && (a[1][1] == 'x' || a[1][1] == 'X');
  uint32_t address = 0;
  const char* first = a[1].data() + (hex ? 2 : 0);
  const auto [end, ec] = std::from_chars(first, a[1].data() + a[1].size(), address, hex ? 16 : 10);
  const std::optional<Bytes> bytes = ParseHex(a[2]);
  // The address is judged first, so the later size minus address cannot wrap below zero. In the
  // 131072-byte fram, two bytes from 131070 fit and three are refused.
  if (a[1].empty() || ec != std::errc() || end != a[1].data() + a[1].size() || address >= part->size) {
    error = "address " + Quote(a[1]) + " is not within the " + part->name + " (0 to " + std::to_string(part->size - 1) +
            ", decimal or 0x hex)";
  } else if (!bytes || bytes->empty()) {
    error = "bytes " + Quote(a[2]) + " are not pairs of hex digits (e.g. \"5AFF\")";
  } else if (bytes->size() > part->size - address) {
    error = std::to_string(bytes->size()) + " bytes from " + a[1] + " run past the end of the " + part->name;
  }
  if (!error.empty()) return std::nullopt;
  return MemoryBytes{part, address, *bytes};
}

// Two capital digits per byte without separators, a form ParseHex also reads, so bytes from a
// failure message can be pasted back into a scenario.
std::string HexBytes(const uint8_t* p, size_t n) {
  std::string s;
  char b[3];
  for (size_t i = 0; i < n; i++) {
    std::snprintf(b, sizeof b, "%02X", p[i]);
    s += b;
  }
  return s;
}

// Only the message matters here; run parses the words again for the values.
std::string CheckMemory(Session*, const Words& a) {
  std::string e;
  ParseMemory(a, e);
  return e;
}

// The address and bytes accept any word at this level, because their limits depend on the part
// named before them. CheckMemory judges the three together.
std::vector<Arg> MemoryArgs() {
  return {NameArg("eeprom|mram|fram|sflash", "memory", [] { return std::string("eeprom, mram, fram, sflash"); },
                  [](std::string_view v) {
                    for (const MemoryPart& m : kMemories)
                      if (v == m.name) return true;
                    return false;
                  },
                  ArgKind::kPart),
          AnyArg(ArgKind::kInt, "ADDRESS"), AnyArg(ArgKind::kHex, "\"HEX\"")};
}
}  // namespace

bool IsSensor(std::string_view name) { return FindSensor(name) != nullptr; }

// Empty when the sensor exists and the value is in its range, else the reason.
std::string CheckSensor(std::string_view name, std::string_view value) {
  std::string error;
  ParseSensor(name, value, error);
  return error;
}

// A bad name or value changes nothing and its message is dropped, so callers who want the reason
// ask CheckSensor first. The Board overload does the same.
void ApplySensor(std::string_view name, std::string_view value, BoardConfig& config) {
  std::string error;
  if (const auto r = ParseSensor(name, value, error)) Apply(*r, config);
}

void ApplySensor(std::string_view name, std::string_view value, Board& board) {
  std::string error;
  if (const auto r = ParseSensor(name, value, error)) Apply(*r, board);
}

void AddFuncBoardCommands(ScenarioRunner& runner) {
  runner.Add(Action{.name = "expect-expander",
                    .args = {CustomArg(ArgKind::kWord, "WORD",
                                       [](std::string_view v) {
                                         std::string e;
                                         ParseWord(std::string(v), e);
                                         return e;
                                       })},
                    .help = "the MCP23S18's output pins (port A low byte, port B high byte; input pins such as\n"
                            "B7 are not compared), WORD as 0xAA55 or a decimal number",
                    .run = [](ScenarioRunner& r, const Words& a) {
                                   std::string e;
                                   const uint16_t want = *ParseWord(a[0], e);
                                   const Mcp23s18& x = r.GetSession().GetBoard().Get<Mcp23s18>();
                                   // Only driven pins are compared. With mask 0x7FFF, levels
                                   // 0x2A55 match a wanted 0xAA55: they differ in bit 15 alone,
                                   // which is B7, an input.
                                   const uint16_t mask = x.OutputMask();
                                   if (((x.Levels() ^ want) & mask) == 0) return std::string();
                                   // Both words are masked as in the comparison, so a difference
                                   // on an input pin does not show up in the message.
                                   return "the expander's outputs are " + Hex4(x.Levels() & mask) + " (outputs " +
                                          Hex4(mask) + "), expected " + Hex4(want & mask);
                                 }});
  runner.Add(Action{.name = "memory",
                    .args = MemoryArgs(),
                    .help = "load bytes into a function-board memory, as a programmer would: PART eeprom,\n"
                            "mram, fram or sflash, ADDRESS decimal or 0x hex within the chip, HEX byte pairs",
                    .check = CheckMemory,
                    .run = [](ScenarioRunner& r, const Words& a) {
                          std::string e;
                          const MemoryBytes m = *ParseMemory(a, e);
                          // A reference to the chip's own array, so the copy changes what the
                          // firmware will read, and no write-enable or page rule of the chip
                          // applies.
                          std::vector<uint8_t>& mem = m.part->get(r.GetSession().GetBoard()).Contents();
                          // Overwrites in place and never grows the array; ParseMemory has already
                          // shown that the last byte fits.
                          std::copy(m.bytes.begin(), m.bytes.end(), mem.begin() + m.address);
                          return std::string();
                        }});
  runner.Add(Action{.name = "expect-memory",
                    .args = MemoryArgs(),
                    .help = "the memory holds these bytes from ADDRESS (same forms as memory)",
                    .check = CheckMemory,
                    .run = [](ScenarioRunner& r, const Words& a) {
                                 std::string e;
                                 const MemoryBytes m = *ParseMemory(a, e);
                                 const std::vector<uint8_t>& mem = m.part->get(r.GetSession().GetBoard()).Contents();
                                 // Points into the live contents; the compare and the message read
                                 // as many bytes as the command gave, which ParseMemory keeps
                                 // within the part.
                                 const uint8_t* got = mem.data() + m.address;
                                 if (std::equal(m.bytes.begin(), m.bytes.end(), got)) return std::string();
                                 return std::string("the ") + m.part->name + " holds " + HexBytes(got, m.bytes.size()) +
                                        " from " + a[1] + ", not " + HexBytes(m.bytes.data(), m.bytes.size());
                               }});
  runner.Add(Action{.name = "expect-ds1339",
                    .args = {AnyArg(ArgKind::kHex, "REG"), AnyArg(ArgKind::kHex, "\"HEX\"")},
                    .help = "the DS1339's registers from REG (hex 00-10) on hold these bytes, e.g.\n"
                            "expect-ds1339 07 \"00 02 21 C8\" (alarm 1 at 21:02:00)",
                    .check = [](Session*, const Words& a) {
                      // Throwaway results, since only the message counts at this stage.
                      int reg = 0;
                      Bytes bytes;
                      return ParseDs1339Expect(a, reg, bytes);
                    },
                    .run = [](ScenarioRunner& r, const Words& a) {
                                 int reg = 0;
                                 Bytes want;
                                 // The message is ignored because the check step has accepted
                                 // these same words.
                                 ParseDs1339Expect(a, reg, want);
                                 Ds1339& chip = r.GetSession().GetBoard().Get<Ds1339>();
                                 Bytes got;
                                 // Collects all the bytes before comparing, so a failure shows the
                                 // whole stretch and not just the first difference. The parser has
                                 // kept the last register within the chip.
                                 for (size_t i = 0; i < want.size(); i++)
                                   got.push_back(chip.Register(reg + static_cast<int>(i)));
                                 if (got == want) return std::string();
                                 char from[8];
                                 // Printed in hex, as the command takes it.
                                 std::snprintf(from, sizeof from, "%02X", reg);
                                 return "the DS1339 holds " + HexBytes(got.data(), got.size()) + " from register " + from +
                                        ", not " + HexBytes(want.data(), want.size());
                               }});
}

}  // namespace board
