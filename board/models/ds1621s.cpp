/*
 * Simulates an I2C thermometer whose conversions are settled lazily: no timer runs, and Update
 * works out from the simulated clock whether one has come due when a transfer begins, a byte is
 * read or the configuration is asked for. A write transfer brings the command byte first and its
 * data after it. A read transfer keeps that command and delivers its bytes, so the command must be
 * written before the read. SaveState and LoadState carry the configuration, TH and TL, but not the
 * flags or the last temperature.
 */
#include "models/ds1621s.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>

#include "core/state_text.h"

namespace board {

namespace {
constexpr uint8_t kDone = 0x80, kThf = 0x40, kTlf = 0x20, kPol = 0x02, kOneShot = 0x01;
constexpr uint8_t kCmdConfig = 0xAC, kCmdTh = 0xA1, kCmdTl = 0xA2, kCmdRead = 0xAA, kCmdStart = 0xEE,
                  kCmdStop = 0x22;

// Temperature in the chip's 9-bit form: degrees in the high byte, 0x80 for
// the half degree in the low byte, two's complement.
uint16_t Encode(double celsius) {
  // Floor rounds towards colder, also below zero: 25.3 gives 50 halves and 0x1900, -0.3 gives -1
  // half and 0xFF80.
  const long halves = std::lround(std::floor(celsius * 2.0));
  return static_cast<uint16_t>(static_cast<int16_t>(halves * 128));
}
// The low seven bits of the stored values are zero, so the division is exact for negative values
// too and the limits compare as signed half degrees.
int16_t Halves(uint16_t v) { return static_cast<int16_t>(v) / 128; }
}  // namespace

Ds1621s::Ds1621s(Clock& clock) : clock_(clock) {}

void Ds1621s::Update() {
  if (!converting_) return;
  const SimTime now = clock_.Now();
  if (now - conv_start_ < kConversionTime) return;
  temp_ = Encode(celsius_);
  flags_ |= kDone;
  // THF and TLF latch: a later reading inside the limits leaves them set until a configuration
  // write clears them.
  if (Halves(temp_) >= Halves(th_)) flags_ |= kThf;
  if (Halves(temp_) <= Halves(tl_)) flags_ |= kTlf;
  // One call settles however many periods have passed: in continuous mode, 1600 ms after the start
  // the new start lies at 1500 ms, with 100 ms already elapsed.
  if (config_nv_ & kOneShot) {
    converting_ = false;
  } else {
    // Continuous: the next conversion starts at once; the register holds
    // the last one completed.
    conv_start_ = now - (now - conv_start_) % kConversionTime;
    flags_ &= static_cast<uint8_t>(~kDone);
  }
}

uint8_t Ds1621s::Config() {
  Update();
  return static_cast<uint8_t>(flags_ | (config_nv_ & (kPol | kOneShot)) | 0x08);
}

void Ds1621s::Begin(bool read) {
  Update();
  read_ = read;
  if (!read) {
    command_ = 0;
    index_ = -1;
  } else {
    index_ = 0;
  }
}

bool Ds1621s::WriteByte(uint8_t byte) {
  if (index_ < 0) {
    command_ = byte;
    index_ = 0;
    // A start during a running conversion is ignored, so it neither restarts the 750 ms nor clears
    // DONE.
    if (command_ == kCmdStart && !converting_) {
      converting_ = true;
      conv_start_ = clock_.Now();
      flags_ &= static_cast<uint8_t>(~kDone);
    } else if (command_ == kCmdStop) {
      converting_ = false;
    }
    return true;
  }
  auto put = [&](uint16_t& reg) {
    if (index_ == 0)
      reg = static_cast<uint16_t>(byte << 8);  // a single byte sets whole degrees, the half is 0
    else if (index_ == 1)
      reg = static_cast<uint16_t>((reg & 0xFF00) | (byte & 0x80));
  };
  switch (command_) {
    case kCmdConfig:
      // With flags 0xE0, writing 0x43 keeps DONE and THF and clears TLF, leaving 0xC0.
      if (index_ == 0) {
        config_nv_ = byte & (kPol | kOneShot);
        // THF and TLF are cleared by writing 0 to them.
        flags_ = static_cast<uint8_t>(flags_ & (byte | ~(kThf | kTlf)));
      }
      break;
    case kCmdTh: put(th_); break;
    case kCmdTl: put(tl_); break;
    default: break;
  }
  index_++;
  return true;
}

uint8_t Ds1621s::ReadByte() {
  Update();
  const int i = index_++;
  switch (command_) {
    case kCmdConfig: return i == 0 ? Config() : 0xFF;
    case kCmdTh: return i == 0 ? th_ >> 8 : (i == 1 ? th_ & 0xFF : 0xFF);
    case kCmdTl: return i == 0 ? tl_ >> 8 : (i == 1 ? tl_ & 0xFF : 0xFF);
    case kCmdRead: return i == 0 ? temp_ >> 8 : (i == 1 ? temp_ & 0xFF : 0xFF);
    default: return 0x00;
  }
}

void Ds1621s::End() { index_ = -1; }

std::string Ds1621s::SaveState() const {
  char text[160];
  std::snprintf(text, sizeof text, "# DS1621S EEPROM: configuration (POL, 1SHOT), TH, TL (hex)\nCONFIG %02X\nTH %04X\nTL %04X\n",
                config_nv_, th_, tl_);
  return text;
}

bool Ds1621s::LoadState(const std::string& text, std::string& error) {
  std::vector<StateRecord> records;
  std::map<std::string, const StateRecord*> keyed;
  if (!ReadStateRecords(text, records, error) || !KeyStateRecords(records, {"CONFIG", "TH", "TL"}, keyed, error))
    return false;
  // Values are gathered first and stored after the loop, so a bad line leaves the chip's settings
  // unchanged.
  uint64_t values[3] = {};
  const std::pair<const char*, uint64_t> fields[3] = {{"CONFIG", 0xFF}, {"TH", 0xFFFF}, {"TL", 0xFFFF}};
  for (int i = 0; i < 3; i++) {
    const StateRecord& r = *keyed[fields[i].first];
    if (r.words.size() != 2 || !ParseStateNumber(r.words[1], 16, fields[i].second, values[i])) {
      error = "line " + std::to_string(r.line) + ": " + fields[i].first + " needs a hex value up to " +
              (fields[i].second == 0xFF ? "FF" : "FFFF") + ", found " + QuoteStateLine(r.text);
      return false;
    }
  }
  const uint64_t config = values[0], th = values[1], tl = values[2];
  config_nv_ = static_cast<uint8_t>(config & (kPol | kOneShot));
  // Drops the seven bits below the half degree, which Halves relies on: 0x19FF becomes 0x1980,
  // 25.5 degrees.
  th_ = static_cast<uint16_t>(th & 0xFF80);
  tl_ = static_cast<uint16_t>(tl & 0xFF80);
  return true;
}

}  // namespace board
