/*
 * Answers I2C transfers as a register map with an auto-incrementing pointer, and computes raw
 * readings that compensate back to the temperature and pressure set on the model. A command
 * written to the control register just records when the conversion ends; the result is worked out
 * at the next transfer start or byte read after that time. The readings come from binary searches
 * over the integer compensation defined here.
 */
#include "models/bmp085.h"

#include <cmath>

namespace board {

namespace {
// The data sheet's divisions round down, as its worked example shows
// (X2 = -2344, p = 69964): arithmetic shifts and floor division.
int32_t Div(int64_t v, int shift) { return static_cast<int32_t>(v >> shift); }
int32_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) q--;
  return static_cast<int32_t>(q);
}
}  // namespace

// With the default coefficients and UT 27898, x1 is 4743 and x2 is -2344, so B5 is 2399 and
// Temperature gives 150, or 15.0 degC. A zero divisor yields x2 = 0.
int32_t Bmp085Compensation::B5(const Bmp085Calibration& c, int32_t ut) {
  const int32_t x1 = Div(int64_t{ut - c.ac6} * c.ac5, 15);
  const int32_t den = x1 + c.md;
  const int32_t x2 = den ? FloorDiv(int64_t{c.mc} * 2048, den) : 0;
  return x1 + x2;
}

int32_t Bmp085Compensation::Temperature(const Bmp085Calibration& c, int32_t ut) { return Div(B5(c, ut) + 8, 4); }

int32_t Bmp085Compensation::Pressure(const Bmp085Calibration& c, int32_t ut, int32_t up, int oss) {
  const int32_t b6 = B5(c, ut) - 4000;
  int32_t x1 = Div(int64_t{c.b2} * Div(int64_t{b6} * b6, 12), 11);
  int32_t x2 = Div(int64_t{c.ac2} * b6, 11);
  int32_t x3 = x1 + x2;
  const int32_t b3 = Div(((int64_t{c.ac1} * 4 + x3) << oss) + 2, 2);
  x1 = Div(int64_t{c.ac3} * b6, 13);
  x2 = Div(int64_t{c.b1} * Div(int64_t{b6} * b6, 12), 16);
  x3 = Div(int64_t{x1} + x2 + 2, 2);
  const uint32_t b4 = static_cast<uint32_t>((uint64_t{c.ac4} * static_cast<uint32_t>(x3 + 32768)) >> 15);
  const uint32_t b7 = (static_cast<uint32_t>(up) - static_cast<uint32_t>(b3)) * static_cast<uint32_t>(50000 >> oss);
  // Below 0x80000000 b7 can be doubled within 32 bits, and doing so before the division keeps a
  // bit of precision; larger values are divided first to avoid overflow.
  int32_t p = b7 < 0x80000000u ? static_cast<int32_t>((b7 * 2) / b4) : static_cast<int32_t>((b7 / b4) * 2);
  x1 = Div(p, 8) * Div(p, 8);
  x1 = Div(int64_t{x1} * 3038, 16);
  x2 = Div(int64_t{-7357} * p, 16);
  return p + Div(int64_t{x1} + x2 + 3791, 4);
}

Bmp085::Bmp085(Clock& clock, Bmp085Calibration cal) : clock_(clock), cal_(cal) {
  const uint16_t words[11] = {static_cast<uint16_t>(cal.ac1), static_cast<uint16_t>(cal.ac2),
                              static_cast<uint16_t>(cal.ac3), cal.ac4,
                              cal.ac5,                         cal.ac6,
                              static_cast<uint16_t>(cal.b1),  static_cast<uint16_t>(cal.b2),
                              static_cast<uint16_t>(cal.mb),  static_cast<uint16_t>(cal.mc),
                              static_cast<uint16_t>(cal.md)};
  for (int i = 0; i < 11; i++) {
    // High byte first: the default ac1 of 408 is 0x0198, stored as 0x01 at 0xAA and 0x98 at 0xAB.
    eeprom_[2 * i] = static_cast<uint8_t>(words[i] >> 8);
    eeprom_[2 * i + 1] = static_cast<uint8_t>(words[i]);
  }
}

// UT: the smallest reading the compensation turns into the set temperature
// (0.1 degC steps); the compensated temperature rises with UT.
int32_t Bmp085::RawTemperature() const {
  const int32_t want = static_cast<int32_t>(std::lround(celsius_ * 10));
  // Below about 21000 the example coefficients leave the range where the
  // calculation is monotonic (X1 + MD crosses 0); -40..85 degC lie far above.
  int32_t lo = 21000, hi = 65535;
  while (lo < hi) {
    const int32_t mid = (lo + hi) / 2;
    if (Bmp085Compensation::Temperature(cal_, mid) < want)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

// UP: the reading whose compensated pressure comes closest to the set one.
int32_t Bmp085::RawPressure(int oss) const {
  const int32_t ut = RawTemperature();
  const int32_t want = static_cast<int32_t>(std::lround(pascal_));
  const int32_t top = (1 << (16 + oss)) - 1;
  int32_t lo = 0, hi = top;
  while (lo < hi) {
    const int32_t mid = (lo + hi) / 2;
    if (Bmp085Compensation::Pressure(cal_, ut, mid, oss) < want)
      lo = mid + 1;
    else
      hi = mid;
  }
  // The search ends at the first reading not below the target, so the one just under it may be
  // nearer; on a tie the higher reading stays.
  if (lo > 0 && std::abs(Bmp085Compensation::Pressure(cal_, ut, lo - 1, oss) - want) <
                    std::abs(Bmp085Compensation::Pressure(cal_, ut, lo, oss) - want))
    lo--;
  return lo;
}

void Bmp085::Complete() {
  // The set temperature and pressure are sampled after this check, not at the command, so a value
  // changed during the conversion shapes the result.
  if (!converting_ || clock_.Now() < done_at_) return;
  converting_ = false;
  if (pending_cmd_ == 0x2E) {
    const int32_t ut = RawTemperature();
    result_ = {static_cast<uint8_t>(ut >> 8), static_cast<uint8_t>(ut), 0};
  } else {
    const int oss = pending_cmd_ >> 6;
    // The 16 + oss bits are left-aligned in 24: at oss 3 a 19-bit reading moves up by 5. oss
    // itself is the command's top two bits, so 0xF4 gives 3.
    const uint32_t raw = static_cast<uint32_t>(RawPressure(oss)) << (8 - oss);
    result_ = {static_cast<uint8_t>(raw >> 16), static_cast<uint8_t>(raw >> 8), static_cast<uint8_t>(raw)};
  }
}

void Bmp085::Begin(bool read) {
  Complete();
  // A write transfer's first byte sets the pointer; a read goes on from where the pointer stands.
  pointer_pending_ = !read;
}

bool Bmp085::WriteByte(uint8_t byte) {
  if (pointer_pending_) {
    pointer_pending_ = false;
    pointer_ = byte;
    return true;
  }
  if (pointer_ == 0xF4) {
    static constexpr SimTime kPressureTime[4] = {Micros(4500), Micros(7500), Micros(13500), Micros(25500)};
    if (byte == 0x2E || (byte & 0x3F) == 0x34) {
      // A command written while a conversion is running replaces it and starts the time anew.
      pending_cmd_ = byte;
      converting_ = true;
      done_at_ = clock_.Now() + (byte == 0x2E ? Micros(4500) : kPressureTime[byte >> 6]);
    }
    ctrl_ = byte;
  }
  pointer_++;
  return true;
}

uint8_t Bmp085::RegisterValue(uint8_t reg) {
  if (reg >= 0xAA && reg <= 0xBF) return eeprom_[reg - 0xAA];
  switch (reg) {
    case 0xD0: return 0x55;
    case 0xD1: return 0x02;  // version
    case 0xF4: return static_cast<uint8_t>((ctrl_ & ~0x20) | (converting_ ? 0x20 : 0));  // SCO while converting
    case 0xF6:
    case 0xF7:
    case 0xF8: return result_[reg - 0xF6];
    default: return 0;
  }
}

uint8_t Bmp085::ReadByte() {
  Complete();
  return RegisterValue(pointer_++);
}

}  // namespace board
