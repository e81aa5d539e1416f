/*
 * Keeps time without events: the registers are brought up to date by Advance at each START,
 * register query, save or power-off, which steps the calendar one second at a time and sets alarm
 * flags on the way. anchor_ is the moment last accounted for and carry_ the part of a second left
 * over, so the two must change together. Advance is const because it only catches up with the
 * clock. I2C bytes pass through a register pointer that moves on after each data byte.
 */
#include "models/ds1339.h"

#include <cstdio>
#include <map>
#include <sstream>

#include "core/state_text.h"

namespace board {

namespace {
constexpr int kSec = 0x00, kMin = 0x01, kHour = 0x02, kDay = 0x03, kDate = 0x04, kMonth = 0x05, kYear = 0x06;
constexpr int kA1 = 0x07, kA2 = 0x0B, kControl = 0x0E, kStatus = 0x0F;
// Bits that exist in each register; the others read 0.
constexpr std::array<uint8_t, Ds1339::kRegisters> kWritable = {0x7F, 0x7F, 0x7F, 0x07, 0x3F, 0x9F, 0xFF, 0xFF, 0xFF,
                                                              0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xBF, 0x83, 0xFF};

// The high digit is in the upper nibble: 0x59 is 59, and 59 becomes 0x59 again.
int FromBcd(uint8_t v) { return (v >> 4) * 10 + (v & 0x0F); }
uint8_t ToBcd(int v) { return static_cast<uint8_t>((v / 10) << 4 | (v % 10)); }

// Takes the two-digit year, so 00 counts as a leap year. A month outside 1-12, which a program can
// write, gets 31 days.
int DaysIn(int month, int year) {
  static constexpr int kDays[13] = {31, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && year % 4 == 0) return 29;
  return (month >= 1 && month <= 12) ? kDays[month] : 31;
}
}  // namespace

Ds1339::Ds1339(Clock& clock) : clock_(clock) {
  // A new chip (or one whose battery ran flat): 00:00:00, day 1, 01.01.00,
  // control as at power-up, the oscillator-stop flag set.
  regs_[kDay] = 0x01;
  regs_[kDate] = 0x01;
  regs_[kMonth] = 0x01;
  regs_[kControl] = 0x18;
  regs_[kStatus] = kOsf;
  anchor_ = clock_.Now();
}

// With 0.7 s in carry_ and 1.5 s since anchor_, two seconds are ticked and 0.2 s is kept. Seconds
// are stepped singly so that an alarm matching in the middle of a long span still sets its flag;
// the cost grows with the span.
void Ds1339::Advance() const {
  const SimTime total = carry_ + (clock_.Now() - anchor_);
  anchor_ = clock_.Now();
  carry_ = total % kTicksPerSecond;
  for (SimTime n = total / kTicksPerSecond; n > 0; n--) TickSecond();
}

// The unpowered time is given apart from the clock, so anchor_ stays where Advance put it. Alarms
// that match during that time set their flags too.
void Ds1339::PowerOff(SimTime off) {
  Advance();
  const SimTime total = carry_ + off;
  carry_ = total % kTicksPerSecond;
  for (SimTime n = total / kTicksPerSecond; n > 0; n--) TickSecond();
}

void Ds1339::TickSecond() const {
  auto& r = regs_;
  int sec = FromBcd(r[kSec] & 0x7F) + 1;
  if (sec >= 60) {
    sec = 0;
    int min = FromBcd(r[kMin] & 0x7F) + 1;
    if (min >= 60) {
      min = 0;
      int hour = FromBcd(r[kHour] & 0x3F) + 1;
      if (hour >= 24) {
        hour = 0;
        // Runs 1 to 7 and wraps: 3 gives 4, 7 gives 1. It is counted apart from the date and not
        // derived from it.
        r[kDay] = static_cast<uint8_t>((r[kDay] & 0x07) % 7 + 1);
        int date = FromBcd(r[kDate] & 0x3F) + 1;
        int month = FromBcd(r[kMonth] & 0x1F);
        int year = FromBcd(r[kYear]);
        if (date > DaysIn(month, year)) {
          date = 1;
          month++;
          if (month > 12) {
            month = 1;
            year++;
            if (year > 99) {
              year = 0;
              r[kMonth] ^= 0x80;  // century bit
            }
            r[kYear] = ToBcd(year);
          }
          // The century bit shares this register, so it is kept when the month is rewritten.
          r[kMonth] = static_cast<uint8_t>((r[kMonth] & 0x80) | ToBcd(month));
        }
        r[kDate] = ToBcd(date);
      }
      r[kHour] = static_cast<uint8_t>((r[kHour] & 0x40) | ToBcd(hour));
    }
    r[kMin] = ToBcd(min);
  }
  r[kSec] = ToBcd(sec);

  // Alarm 1: seconds, minutes, hours, day/date, each unless its mask bit is set.
  if (AlarmMatches(kA1, 4, true)) r[kStatus] |= kA1f;
  // Alarm 2: once the seconds reach 00, minutes, hours, day/date.
  if ((r[kSec] & 0x7F) == 0 && AlarmMatches(kA2, 3, false)) r[kStatus] |= kA2f;
}

// True when no field that takes part differs. With all mask bits set nothing is compared, so alarm
// 1 matches every second and alarm 2 at each full minute.
bool Ds1339::AlarmMatches(int first, int count, bool with_seconds) const {
  const auto& r = regs_;
  // Time registers in the alarm's order, and the bits compared.
  const int time_regs[4] = {kSec, kMin, kHour, -1};
  const uint8_t masks[4] = {0x7F, 0x7F, 0x3F, 0};
  // Alarm 2 has no seconds register; the shift makes its first byte compare with the minutes.
  // Field 3 is the day or date in both alarms.
  const int offset = with_seconds ? 0 : 1;
  for (int i = 0; i < count; i++) {
    const uint8_t alarm = r[first + i];
    if (alarm & 0x80) continue;  // AxMn: this field does not take part
    const int field = i + offset;
    if (field < 3) {
      if ((alarm & masks[field]) != (r[time_regs[field]] & masks[field])) return false;
    } else if (alarm & 0x40) {  // DY/DT: day of week
      if ((alarm & 0x0F) != (r[kDay] & 0x07)) return false;
    } else if ((alarm & 0x3F) != (r[kDate] & 0x3F)) {
      return false;
    }
  }
  return true;
}

void Ds1339::Begin(bool read) {
  Advance();  // the user buffer follows the counting chain at every START
  // After a write START the first byte is the register pointer. A read START leaves the pointer
  // alone, so reading goes on from where the last transfer set or left it.
  pointer_pending_ = !read;
}

bool Ds1339::WriteByte(uint8_t byte) {
  if (pointer_pending_) {
    pointer_pending_ = false;
    pointer_ = byte;
    return true;
  }
  // A byte for an address past the last register is acknowledged but stored nowhere, and the
  // pointer then wraps to 0.
  if (pointer_ < kRegisters) {
    // A 1 written to a flag leaves it as it is and a 0 clears it: status 0x81 written with 0x01
    // becomes 0x01.
    if (pointer_ == kStatus)
      regs_[kStatus] &= byte & kWritable[kStatus];  // flags can only be cleared
    else
      regs_[pointer_] = byte & kWritable[pointer_];
    if (pointer_ == kSec) carry_ = 0;  // writing the seconds restarts the countdown chain
  }
  pointer_ = pointer_ >= kRegisters - 1 ? 0 : static_cast<uint8_t>(pointer_ + 1);
  return true;
}

uint8_t Ds1339::ReadByte() {
  const uint8_t v = pointer_ < kRegisters ? regs_[pointer_] : 0;
  pointer_ = pointer_ >= kRegisters - 1 ? 0 : static_cast<uint8_t>(pointer_ + 1);
  return v;
}

void Ds1339::End() { pointer_pending_ = false; }

uint8_t Ds1339::Register(int reg) {
  Advance();
  return regs_.at(static_cast<size_t>(reg));
}

// Sets flags directly, which WriteByte cannot do; bits the register does not have are dropped.
void Ds1339::SetStatusFlags(uint8_t flags) {
  Advance();
  regs_[kStatus] |= flags & kWritable[kStatus];
}

std::string Ds1339::SaveState() const {
  Advance();
  std::ostringstream out;
  out << "# DS1339 registers 00-10 (hex) and the time within the current second (master-clock ticks)\n";
  out << "REGS";
  for (uint8_t v : regs_) {
    char b[4];
    std::snprintf(b, sizeof b, " %02X", v);
    out << b;
  }
  out << "\nSUBSECOND " << carry_ << "\n";
  return out.str();
}

// The registers change only after both records have parsed, so a bad file leaves the chip as it
// was.
bool Ds1339::LoadState(const std::string& text, std::string& error) {
  std::vector<StateRecord> records;
  std::map<std::string, const StateRecord*> keyed;
  if (!ReadStateRecords(text, records, error) || !KeyStateRecords(records, {"REGS", "SUBSECOND"}, keyed, error))
    return false;
  std::array<uint8_t, kRegisters> regs{};
  const StateRecord& r = *keyed["REGS"];
  // The first word is the record's name, so 17 registers make 18 words.
  bool ok = r.words.size() == regs.size() + 1;
  for (size_t i = 0; ok && i < regs.size(); i++) {
    uint64_t v = 0;
    ok = ParseStateNumber(r.words[i + 1], 16, 0xFF, v);
    regs[i] = static_cast<uint8_t>(v);
  }
  if (!ok) {
    error = "line " + std::to_string(r.line) + ": REGS needs 17 hex bytes, found " + QuoteStateLine(r.text);
    return false;
  }
  const StateRecord& c = *keyed["SUBSECOND"];
  uint64_t carry = 0;
  if (c.words.size() != 2 || !ParseStateNumber(c.words[1], 10, kTicksPerSecond - 1, carry)) {
    error = "line " + std::to_string(c.line) + ": SUBSECOND needs a number of ticks below one second, found " +
            QuoteStateLine(c.text);
    return false;
  }
  // Stored directly and not through WriteByte, whose rule for the status register would lose saved
  // flags.
  for (int i = 0; i < kRegisters; i++) regs_[i] = regs[i] & kWritable[i];
  carry_ = carry;
  // Counting resumes from the saved moment; time between saving and loading is not added.
  anchor_ = clock_.Now();
  return true;
}

}  // namespace board
