/*
 * Converts text between UTF-8 and Windows-1251. Both directions go through Unicode code points and
 * share one table for the irregular upper half, with ASCII and the main Cyrillic letters computed
 * by offset. Encoding to Windows-1251 stops with an error at the first character it cannot
 * represent, while decoding always yields text.
 */
#include "cp1251.h"

#include <array>
#include <cstdint>
#include <cstdio>

namespace board {

namespace {
// Code points of 0x80-0xBF; 0xC0-0xFF are U+0410-U+044F in order. 0 marks 0x98, which has none.
constexpr std::array<char32_t, 64> kHigh = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0000, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};

char32_t CodePoint(uint8_t b) {
  if (b < 0x80) return b;
  if (b >= 0xC0) return 0x0410 + (b - 0xC0);
  const char32_t c = kHigh[b - 0x80];
  // The unassigned byte becomes the replacement character U+FFFD. ByteOf has no entry for that
  // character, so this byte does not survive a round trip.
  return c ? c : 0xFFFD;
}

std::optional<uint8_t> ByteOf(char32_t c) {
  if (c < 0x80) return static_cast<uint8_t>(c);
  // The letters are contiguous in both encodings: U+0430 is 0x20 past U+0410 and becomes 0xE0.
  if (c >= 0x0410 && c <= 0x044F) return static_cast<uint8_t>(0xC0 + (c - 0x0410));
  for (size_t i = 0; i < kHigh.size(); i++)
    if (kHigh[i] == c && c != 0) return static_cast<uint8_t>(0x80 + i);
  return std::nullopt;
}

// Three bytes are enough, since CodePoint yields nothing above U+FFFD. U+20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}
}  // namespace

std::optional<std::string> Utf8ToCp1251(std::string_view s, std::string& error) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<uint8_t>(s[i]);
    // Counts the continuation bytes the lead byte announces; -1 marks a byte that cannot start a
    // character.
    int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    // The second test catches a sequence cut off by the end of the text, before the loop below
    // reads its continuation bytes.
    if (extra < 0 || i + extra >= s.size()) {
      error = "the text is not UTF-8 (byte " + std::to_string(i + 1) + ")";
      return std::nullopt;
    }
    // Keeps the lead byte's payload bits; each continuation byte adds six more. For D0 90 this
    // gives 0x10, then 0x410, which maps to byte 0xC0.
    char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k <= extra; k++) {
      const auto cont = static_cast<uint8_t>(s[i + k]);
      if ((cont & 0xC0) != 0x80) {
        error = "the text is not UTF-8 (byte " + std::to_string(i + k + 1) + ")";
        return std::nullopt;
      }
      c = (c << 6) | (cont & 0x3F);
    }
    const auto byte = ByteOf(c);
    if (!byte) {
      char name[16];
      std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c));
      error = "\"" + std::string(s.substr(i, extra + 1)) + "\" (" + name + ") is not a Windows-1251 character";
      return std::nullopt;
    }
    out += static_cast<char>(*byte);
    i += extra + 1;
  }
  return out;
}

std::string Cp1251ToUtf8(std::string_view s) {
  std::string out;
  for (char ch : s) AppendUtf8(out, CodePoint(static_cast<uint8_t>(ch)));
  return out;
}

}  // namespace board
