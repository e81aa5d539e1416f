/*
 * Follows the display's input lines one level change at a time and keeps the memory and registers
 * of its two halves. Set is the entry: it updates lines_, checks the timing if there is a clock,
 * and on a fall of E has Strobe take the byte on D0-D7 as data or a command for each selected
 * half. Pixel and ShownColumn work out the visible picture from that state, and Changed tells the
 * listeners when it may differ.
 */
#include "mt12864j.h"

#include <cstdio>

namespace board {

Mt12864j::Mt12864j() { PowerOn(); }

Mt12864j::Mt12864j(const Clock& clock, AccessLog& log) : clock_(&clock), log_(&log) { PowerOn(); }

// Unlike a reset through RES, this also clears the memory.
void Mt12864j::PowerOn() {
  for (Half& h : halves_) h.ram = {};
  ResetRegisters();
}

// The controllers' reset: display off, start line 0; memory keeps its contents.
void Mt12864j::ResetRegisters() {
  for (Half& h : halves_) {
    h.on = false;
    h.start_line = 0;
    h.page = 0;
    h.column = 0;
  }
  Changed();
}

void Mt12864j::Changed() {
  changes_++;
  for (auto& cb : listeners_) cb();
}

void Mt12864j::Set(Line line, bool level) {
  const bool was = Level(line);
  const uint32_t bit = 1u << static_cast<int>(line);
  lines_ = level ? (lines_ | bit) : (lines_ & ~bit);
  if (was == level) return;
  // Must come before Strobe: the checks made on E's edges set breach_, which Strobe then counts
  // and clears. Without a clock nothing is checked, so log_ is not needed either.
  if (clock_) Timing(line, level);
  if (line == Line::kRes && !level) ResetRegisters();
  // The backlight touches no memory or register, but the listeners still have to show it.
  if (line == Line::kBacklight) Changed();
  if (line == Line::kE && !level) Strobe();
}

bool Mt12864j::Check(Rule rule, SimTime since, unsigned needed_ns, const char* event, const char* after) {
  const SimTime took_ns = (Now() - since) * 1000 / kTicksPerUs;
  if (took_ns >= needed_ns) return true;
  breach_ = true;
  // Each rule is reported to the log once, with one bit per rule in reported_, while breach_ is
  // set on every violation so that the count of too-fast transactions goes on.
  if (!(reported_ & (1u << rule))) {
    reported_ |= 1u << rule;
    const std::string msg = std::string("MT-12864J: ") + event + " " + std::to_string(took_ns) + " ns after " + after +
                            "; the controller needs at least " + std::to_string(needed_ns) + " ns";
    if (first_too_fast_.empty()) first_too_fast_ = msg;
    log_->Report(AccessIssue::FirmwareError, msg);
  }
  return false;
}

// The timing rules apply to transactions: strobes that select a half while out of reset.
void Mt12864j::Timing(Line line, bool level) {
  const SimTime now = Now();
  const bool selected = Level(Line::kCs0) || Level(Line::kCs1);
  switch (line) {
    case Line::kE:
      if (level) {
        e_rise_ = now;
        if (selected && Level(Line::kRes)) {
          // Before the first transaction there is no earlier strobe to measure from, so strobed_
          // holds back this check and the cycle check.
          if (strobed_) Check(kRuleELow, e_fall_, kELowNs, "E rose", "it fell");
          Check(kRuleAddress, address_change_, kAddressSetupNs, "E rose", "A0, R/W or a chip select changed");
        }
      } else {
        e_fall_ = now;
        if (selected && Level(Line::kRes)) {
          Check(kRuleEHigh, e_rise_, kEHighNs, "E fell", "it rose");
          Check(kRuleData, data_change_, kDataSetupNs, "E fell", "the data lines changed");
          if (strobed_) Check(kRuleCycle, last_strobe_, kECycleNs, "a transaction came", "the one before it");
          Check(kRuleRecovery, res_rise_, kResetRecoveryNs, "a transaction came", "RES rose (the end of reset)");
          strobed_ = true;
          // Set after the cycle check, which needs the previous value. The cycle thus runs from
          // one fall of E to the next, counting only strobes that selected a half outside reset.
          last_strobe_ = now;
        }
      }
      return;
    case Line::kRes:
      if (level) {
        res_rise_ = now;
        if (res_fell_) Check(kRuleResetLow, res_fall_, kResetLowNs, "RES rose", "it fell");
      } else {
        res_fall_ = now;
        res_fell_ = true;
      }
      return;
    case Line::kA0:
    case Line::kRw:
    case Line::kCs0:
    case Line::kCs1: address_change_ = now; return;
    case Line::kBacklight: return;
    default: data_change_ = now; return;  // D0-D7
  }
}

void Mt12864j::Strobe() {
  if (!Level(Line::kRes)) {
    counts_.in_reset++;
    return;
  }
  // Bit 0 is the half on CS0, bit 1 the one on CS1. With both selected (3), one strobe writes the
  // same byte to both, each at its own page and column.
  const uint8_t halves = (Level(Line::kCs0) ? 1 : 0) | (Level(Line::kCs1) ? 2 : 0);
  if (halves == 0) {
    counts_.unselected++;
    return;
  }
  // A transaction counts once here, however many rules it broke.
  if (breach_) counts_.too_fast++;
  breach_ = false;
  // Reads are only counted: nothing is put on the data lines and the column does not advance.
  if (Level(Line::kRw)) {
    counts_.reads++;
    return;
  }
  const uint8_t byte = static_cast<uint8_t>(lines_ & 0xFFu);
  const bool data = Level(Line::kA0);
  (data ? counts_.data : counts_.commands)++;
  if (recording_) recorded_.push_back({halves, data, byte});
  // Traced before the write, while the column still names the place the byte goes to.
  if (trace_ && trace_->On(TraceKind::kLcd)) TraceWrite(halves, data, byte);
  for (int i = 0; i < 2; i++) {
    if (!(halves & (1 << i))) continue;
    Half& h = halves_[i];
    if (data) {
      h.ram[h.page][h.column] = byte;
      // After the last column it wraps to 0 in the same page; the page changes only by command or
      // reset.
      h.column = (h.column + 1) % kHalfWidth;  // the column address counts up after each write
      Changed();
    } else {
      Command(h, byte);
    }
  }
}

void Mt12864j::TraceWrite(uint8_t halves, bool data, uint8_t byte) {
  const char* who = halves == 3 ? "both halves" : halves == 1 ? "left half (CS1)" : "right half (CS2)";
  const Half& h = halves_[halves == 2 ? 1 : 0];
  char line[120];
  if (data) {
    std::snprintf(line, sizeof line, "%s: data 0x%02X at page %d column %d", who, byte, h.page, h.column);
  } else {
    char what[40];
    if ((byte & 0xFE) == 0x3E)
      std::snprintf(what, sizeof what, "display %s", (byte & 1) ? "on" : "off");
    else if ((byte & 0xC0) == 0xC0)
      std::snprintf(what, sizeof what, "start line %d", byte & 0x3F);
    else if ((byte & 0xF8) == 0xB8)
      std::snprintf(what, sizeof what, "page %d", byte & 0x07);
    else if ((byte & 0xC0) == 0x40)
      std::snprintf(what, sizeof what, "column %d", byte & 0x3F);
    else
      std::snprintf(what, sizeof what, "unknown");
    std::snprintf(line, sizeof line, "%s: command 0x%02X %s", who, byte, what);
  }
  trace_->Emit("MT-12864J", line);
}

void Mt12864j::Command(Half& h, uint8_t byte) {
  if ((byte & 0xFE) == 0x3E) {
    h.on = byte & 1;
    Changed();
  } else if ((byte & 0xC0) == 0xC0) {
    h.start_line = byte & 0x3F;
    Changed();
  } else if ((byte & 0xF8) == 0xB8) {
    h.page = byte & 0x07;
  } else if ((byte & 0xC0) == 0x40) {
    h.column = byte & 0x3F;
  } else {
    counts_.unknown++;
  }
}

bool Mt12864j::Pixel(int x, int y) const {
  const Half& h = halves_[x / kHalfWidth];
  // A half that is off shows blank but keeps its memory, which reappears when it is switched on.
  if (!h.on) return false;
  // The start line is the memory line shown on the top row.
  const int line = (y + h.start_line) % kHeight;
  return (h.ram[line / 8][x % kHalfWidth] >> (line % 8)) & 1u;
}

// Built from Pixel and not copied from memory, so it follows the start line and the on/off state:
// one byte may mix bits from two memory pages. Bit 0 is the top row of the shown page.
uint8_t Mt12864j::ShownColumn(int page, int x) const {
  uint8_t b = 0;
  for (int bit = 0; bit < 8; bit++)
    if (Pixel(x, page * 8 + bit)) b |= static_cast<uint8_t>(1u << bit);
  return b;
}

}  // namespace board
