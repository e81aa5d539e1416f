/*
 * Turns arbitrary bytes into one line of valid UTF-8 for messages. The public functions all rest
 * on Escape, which walks the input a character at a time, asks CharLength whether the bytes there
 * are valid, and reports how far it got. They differ in whether quotes are escaped and in where
 * the text is cut.
 */
#include "quote.h"

namespace board {

namespace {
// Length of the valid UTF-8 character at `s[i]`, 0 when the bytes there are not one.
size_t CharLength(std::string_view s, size_t i) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  if (c < 0x80) return 1;
  size_t n = 0;
  uint32_t cp = 0;
  // The first byte gives the length and the top bits: C3 A9 starts with 3, then (3 << 6) | 0x29
  // makes U+00E9.
  if ((c & 0xE0) == 0xC0) n = 2, cp = c & 0x1F;
  else if ((c & 0xF0) == 0xE0) n = 3, cp = c & 0x0F;
  else if ((c & 0xF8) == 0xF0) n = 4, cp = c & 0x07;
  else return 0;
  // A character cut off by the end of the input is refused before its missing bytes are read.
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; k++) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  // Overlong forms, surrogates and code points past U+10FFFF are not characters.
  static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

void AppendHex(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += "\\x";
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

// Escapes up to `max_chars` characters of `bytes`; returns how many bytes it took.
size_t Escape(std::string_view bytes, size_t max_chars, bool quotes, std::string& out) {
  size_t i = 0;
  for (size_t chars = 0; i < bytes.size() && chars < max_chars; chars++) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    switch (c) {
      case '\n': out += "\\n"; i++; continue;
      case '\r': out += "\\r"; i++; continue;
      case '\t': out += "\\t"; i++; continue;
      // With `quotes` off, backslashes and quotes stay as they are, so a message that already
      // holds Quote()d text is not escaped twice.
      case '\\': out += quotes ? "\\\\" : "\\"; i++; continue;
      case '"': out += quotes ? "\\\"" : "\""; i++; continue;
      default: break;
    }
    const size_t n = CharLength(bytes, i);
    if (n == 0 || c < 0x20 || c == 0x7F) {
      AppendHex(out, c);
      // Only one byte is taken, so the next one can still start a valid character.
      i++;
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
  return i;
}
}  // namespace

std::string EscapeBytes(std::string_view bytes) {
  std::string out;
  Escape(bytes, bytes.size(), true, out);
  return out;
}

std::string Quote(std::string_view bytes, size_t max_chars) {
  std::string out = "\"";
  const size_t taken = Escape(bytes, max_chars, true, out);
  out += '"';
  if (taken < bytes.size()) out += "...";
  return out;
}

std::string Shown(std::string_view bytes) {
  const std::string q = Quote(bytes);
  // Unchanged text is exactly two bytes longer when quoted; an escape or a cut breaks one of the
  // two tests.
  return q.size() == bytes.size() + 2 && q.compare(1, bytes.size(), bytes) == 0 ? std::string(bytes) : q;
}

std::string OneLine(std::string_view message) {
  std::string out;
  Escape(message, message.size(), false, out);
  return out;
}

std::string BoundedLine(std::string_view message, size_t max_bytes) {
  std::string out;
  const size_t taken = Escape(message, message.size(), false, out);
  (void)taken;
  if (out.size() <= max_bytes) return out;
  // Backs up over continuation bytes to the start of a character. The dots come on top of
  // `max_bytes`.
  size_t cut = max_bytes;
  while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) cut--;
  return out.substr(0, cut) + "...";
}

}  // namespace board
