/*
 * Parses the analog and NAND options into the session's board configuration and adds the
 * expect-nand command. That command parses its words twice with the same helper: once without a
 * chip, to test their form, and again during the run against the geometry of the wired chip.
 * Parsers report a problem as text, and empty text means success.
 */
#include "analog_commands.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "catalogue/quote.h"
#include "models/analog_loop.h"
#include "models/nand_flash.h"

namespace board {

bool IsAnalogOption(const std::string& name) { return name == "--analog-in" || name == "--nand-id"; }

const char* AnalogOptionValues(const std::string& name) {
  return name == "--analog-in" ? "a level in millivolts (0 to 5000)" : "five ID bytes in hex (e.g. ECF1009540)";
}

// Any name but --analog-in is taken as --nand-id, so IsAnalogOption has to accept the name first.
// On failure `out` is left as it was.
bool ParseAnalogOption(const std::string& name, const std::string& value, Options& out, std::string& error) {
  if (name == "--analog-in") {
    const std::optional<double> mv = AnalogLoop::ParseMillivolts(value, error);
    if (!mv) {
      error = "--analog-in: " + error;
      return false;
    }
    out.session.board.analog_in_mv = *mv;
    return true;
  }
  const std::optional<NandFlash::Id> id = NandFlash::ParseId(value, error);
  // Five well-formed bytes are not enough: an ID for which GeometryOf gives no geometry is refused
  // too, with its message in `error`.
  if (!id || !NandFlash::GeometryOf(*id, error)) {
    error = "--nand-id: " + error;
    return false;
  }
  out.session.board.nand_id = *id;
  return true;
}

namespace {
// Row and column within the chip, and the bytes as hex; empty text when they fit the chip.
std::string ParseNandExpect(const std::vector<std::string>& a, const NandGeometry* g, uint32_t& row, uint32_t& col,
                            std::vector<uint8_t>& bytes) {
  char* end = nullptr;
  // Base 0 lets the prefix choose the base: 64 and 0x40 are the same row, while 010 is 8.
  const unsigned long r = std::strtoul(a[0].c_str(), &end, 0);
  // With a null geometry only the number's form counts; otherwise the row must also be below the
  // chip's page count. An empty word needs its own test, because strtoul stops at its end just as
  // it does after a good number.
  const bool row_ok = !a[0].empty() && *end == '\0' && (!g || r < g->pages);
  const unsigned long c = std::strtoul(a[1].c_str(), &end, 0);
  const bool col_ok = !a[1].empty() && *end == '\0' && (!g || c < g->PageBytes());
  if (!row_ok || !col_ok)
    return "expect-nand needs a page row and a column within the chip, not " + Quote(a[0]) + " " + Quote(a[1]);
  bytes.clear();
  const std::string& h = a[2];
  for (size_t i = 0; i < h.size(); i += 2) {
    const std::string byte = h.substr(i, 2);
    const unsigned long v = std::strtoul(byte.c_str(), &end, 16);
    // An odd digit count leaves a last piece of one character: ECF splits into EC and F, and F is
    // refused.
    if (byte.size() != 2 || *end != '\0') return "expect-nand needs bytes as pairs of hex digits, not " + Quote(h);
    bytes.push_back(static_cast<uint8_t>(v));
  }
  if (bytes.empty()) return "expect-nand needs at least one byte";
  // Row and column are handed out only on success, but `bytes` may hold the pairs read before a
  // bad one.
  row = static_cast<uint32_t>(r);
  col = static_cast<uint32_t>(c);
  return {};
}

std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string s;
  // Two digits and the terminating zero.
  char b[3];
  for (uint8_t v : bytes) {
    std::snprintf(b, sizeof b, "%02X", v);
    s += b;
  }
  return s;
}
}  // namespace

void AddAnalogCommands(ScenarioRunner& runner) {
  runner.Add(Action{.name = "expect-nand",
                    .args = {AnyArg(ArgKind::kInt, "ROW"), AnyArg(ArgKind::kInt, "COLUMN"), AnyArg(ArgKind::kHex, "\"HEX\"")},
                    .help = "NAND page ROW holds these bytes from COLUMN on (data area from 0, spare after it)",
                    .check = [](Session*, const Words& a) {
                      uint32_t row = 0, col = 0;
                      std::vector<uint8_t> bytes;
                      return ParseNandExpect(a, nullptr, row, col, bytes);
                    },
                    .run = [](ScenarioRunner& r, const Words& a) {
                               const NandFlash& chip = r.GetSession().GetBoard().Get<NandFlash>();
                               uint32_t row = 0, col = 0;
                               std::vector<uint8_t> want;
                               std::string e = ParseNandExpect(a, &chip.Geometry(), row, col, want);
                               if (!e.empty()) return e;
                               const std::vector<uint8_t> page = chip.Page(row);
                               // Expected bytes may run past the page's end. On a 2112-byte page,
                               // four bytes from column 2110 leave n = 2, so `got` has two bytes,
                               // differs from `want` in size and the check fails instead of
                               // reading beyond the page.
                               const size_t n = std::min(want.size(), page.size() - col);
                               const std::vector<uint8_t> got(page.begin() + col, page.begin() + col + n);
                               if (got == want) return std::string();
                               return "NAND page " + std::to_string(row) + " holds " + Hex(got) + " from column " +
                                      std::to_string(col) + ", not " + Hex(want);
                             }});
}

}  // namespace board
