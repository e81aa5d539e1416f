#include "lcd_text.h"

#include <array>
#include <optional>

#include "cp1251.h"

namespace board {

namespace {
using Cell = std::array<uint8_t, LcdText::kCellWidth>;

// Columns past the right edge read as light, so a cell that hangs over the edge still has six
// defined bytes.
Cell ShownCell(const Mt12864j& lcd, int row, int x) {
  Cell c{};
  for (int i = 0; i < LcdText::kCellWidth; i++) c[i] = x + i < Mt12864j::kWidth ? lcd.ShownColumn(row, x + i) : 0;
  return c;
}

// An inverted space is solid dark, so it counts as blank too. All six columns must agree: five at
// 0x00 and one at 0xFF is a drawing, not a blank.
bool Blank(const Cell& c) {
  bool light = true, dark = true;
  for (uint8_t b : c) {
    light = light && b == 0x00;
    dark = dark && b == 0xFF;
  }
  return light || dark;
}

// A character as UTF-8; the symbol codes 0x01-0x06 as the signs they draw.
std::string Printable(uint8_t code) {
  static constexpr const char* kSymbols[] = {"\u263A", "\u263B", "\u2665", "\u2666", "\u2663", "\u2660"};
  if (code >= 1 && code <= 6) return kSymbols[code - 1];
  if (code < 0x20) return LcdText::kGraphicCell;
  return Cp1251ToUtf8(std::string(1, static_cast<char>(code)));
}

enum class Kind { kDigit, kLatin, kCyrillic, kOther };
Kind KindOf(uint8_t code) {
  if (code >= '0' && code <= '9') return Kind::kDigit;
  if ((code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z')) return Kind::kLatin;
  // In Windows-1251 the letters Ё (0xA8) and ё (0xB8) lie outside the run 0xC0-0xFF that holds the
  // other Russian letters, so they are tested by themselves.
  if (code == 0xA8 || code == 0xB8 || code >= 0xC0) return Kind::kCyrillic;
  return Kind::kOther;
}
}  // namespace

std::optional<LcdText> LcdText::FromProgram(Engine& engine, std::string& error) {
  auto bytes = engine.ReadSymbolBytes(kFontSymbol);
  // The size must be exactly 6 * 256 = 1536 bytes; any other table would put the glyphs at the
  // wrong offsets.
  if (!bytes || bytes->size() != kFontBytes) {
    error = std::string("the program has no font table ") + kFontSymbol + " of " + std::to_string(kFontBytes) +
            " bytes, so its screen text cannot be read";
    return std::nullopt;
  }
  return LcdText(std::move(*bytes));
}

// The resize pads or cuts the table to 1536 bytes, so the largest index CellIs forms, 255 * 6 + 5
// = 1535, is within it for a font of any length.
LcdText::LcdText(std::vector<uint8_t> font) : font_(std::move(font)) { font_.resize(kFontBytes); }

// Both readings are followed through all six columns, and one of them must hold for the whole
// cell; a cell that is part normal and part inverted matches nothing.
bool LcdText::CellIs(const Mt12864j& lcd, int row, int x, uint8_t code) const {
  if (x < 0 || x + kCellWidth > Mt12864j::kWidth) return false;
  bool normal = true, inverse = true;
  for (int i = 0; i < kCellWidth; i++) {
    const uint8_t shown = lcd.ShownColumn(row, x + i);
    const uint8_t glyph = font_[code * kCellWidth + i];
    normal = normal && shown == glyph;
    // ~ works on an int, so without the cast the inverse of 0x00 would be -1 and never equal a
    // shown 0xFF.
    inverse = inverse && shown == static_cast<uint8_t>(~glyph);
  }
  return normal || inverse;
}

bool LcdText::RowIs(const Mt12864j& lcd, int row, std::string_view text) const {
  if (text.size() > kColumns) return false;
  for (size_t i = 0; i < text.size(); i++)
    if (!CellIs(lcd, row, static_cast<int>(i) * kCellWidth, static_cast<uint8_t>(text[i]))) return false;
  // For a three-character text the cells at x = 0, 6 and 12 are matched and blanks are required
  // from x = 18 on. An empty text therefore asks for a wholly blank row.
  for (int i = static_cast<int>(text.size()); i < kColumns; i++)
    if (!Blank(ShownCell(lcd, row, i * kCellWidth))) return false;
  // The two pixel columns right of the last cell belong to no cell; they too must be blank.
  for (int x = kColumns * kCellWidth; x < Mt12864j::kWidth; x++) {
    const uint8_t b = lcd.ShownColumn(row, x);
    if (b != 0x00 && b != 0xFF) return false;
  }
  return true;
}

// Tries each pixel offset at which the whole text fits: five characters are 30 pixels wide, so x
// runs from 0 to 98. An empty text matches at once, and one of 22 characters (132 pixels) never
// does.
bool LcdText::RowHas(const Mt12864j& lcd, int row, std::string_view text) const {
  const int width = static_cast<int>(text.size()) * kCellWidth;
  for (int x = 0; x + width <= Mt12864j::kWidth; x++) {
    bool all = true;
    for (size_t i = 0; i < text.size() && all; i++)
      all = CellIs(lcd, row, x + static_cast<int>(i) * kCellWidth, static_cast<uint8_t>(text[i]));
    if (all) return true;
  }
  return false;
}

std::string LcdText::Decode(const Mt12864j& lcd, int row) const {
  // Every code whose glyph the cell shows; blank cells have none.
  std::array<std::vector<uint8_t>, kColumns> candidates;
  std::array<bool, kColumns> blank{};
  for (int i = 0; i < kColumns; i++) {
    blank[i] = Blank(ShownCell(lcd, row, i * kCellWidth));
    if (blank[i]) continue;
    for (int code = 1; code < 256; code++)
      if (CellIs(lcd, row, i * kCellWidth, static_cast<uint8_t>(code)))
        candidates[i].push_back(static_cast<uint8_t>(code));
  }
  // Look-alikes (Latin A and Cyrillic А, the digit 0 and the letter O) are
  // told apart by their neighbours: a digit next to a digit, a letter next to
  // a letter, and digits in a run without a letter only letters draw. A
  // letter takes the script of its word (letters between blanks, digits and
  // signs); a word of look-alikes only takes the script of the nearest word
  // that has a letter of one script alone ("В папку", "A/D"), else Latin.
  auto has = [&](int i, Kind k) {
    for (uint8_t c : candidates[i])
      if (KindOf(c) == k) return true;
    return false;
  };
  auto only = [&](int i, Kind k) {
    for (uint8_t c : candidates[i])
      if (KindOf(c) != k) return false;
    return !candidates[i].empty();
  };
  auto letter = [&](int i) { return (has(i, Kind::kLatin) || has(i, Kind::kCyrillic)) && !has(i, Kind::kDigit); };
  std::array<bool, kColumns> as_letter{};
  for (int start = 0; start < kColumns;) {
    if (blank[start]) {
      start++;
      continue;
    }
    int end = start;
    while (end < kColumns && !blank[end]) end++;
    bool letters = false;
    for (int i = start; i < end; i++) letters = letters || letter(i);
    for (int i = start; i < end; i++) {
      as_letter[i] = letters && (has(i, Kind::kLatin) || has(i, Kind::kCyrillic));
      if (has(i, Kind::kDigit) && (has(i, Kind::kLatin) || has(i, Kind::kCyrillic))) {
        const bool digit_near = (i > start && only(i - 1, Kind::kDigit)) || (i + 1 < end && only(i + 1, Kind::kDigit));
        const bool letter_near = (i > start && letter(i - 1)) || (i + 1 < end && letter(i + 1));
        if (digit_near)
          as_letter[i] = false;
        else if (letter_near)
          as_letter[i] = true;
      }
    }
    start = end;
  }
  struct Word {
    int start, end;
    std::optional<Kind> script;
  };
  std::vector<Word> words;
  for (int i = 0; i < kColumns;) {
    if (!as_letter[i]) {
      i++;
      continue;
    }
    Word w{i, i, std::nullopt};
    int latin = 0, cyrillic = 0;
    for (; w.end < kColumns && as_letter[w.end]; w.end++) {
      if (has(w.end, Kind::kLatin) && !has(w.end, Kind::kCyrillic)) latin++;
      if (has(w.end, Kind::kCyrillic) && !has(w.end, Kind::kLatin)) cyrillic++;
    }
    if (latin != cyrillic) w.script = cyrillic > latin ? Kind::kCyrillic : Kind::kLatin;
    words.push_back(w);
    i = w.end;
  }
  // Part numbers and units stand next to digits ("BMP085", "29*C"): a word of
  // look-alikes that touches a digit, or a sign after a digit, is Latin.
  auto digit = [&](int i) { return i >= 0 && i < kColumns && !blank[i] && !as_letter[i] && has(i, Kind::kDigit); };
  auto sign = [&](int i) { return i >= 0 && i < kColumns && !blank[i] && !as_letter[i] && !has(i, Kind::kDigit); };
  for (Word& w : words)
    if (!w.script && (digit(w.start - 1) || digit(w.end) || (sign(w.start - 1) && digit(w.start - 2)) ||
                      (sign(w.end) && digit(w.end + 1))))
      w.script = Kind::kLatin;
  std::array<Kind, kColumns> script;
  script.fill(Kind::kLatin);
  for (const Word& w : words) {
    std::optional<Kind> s = w.script;
    int nearest = kColumns;
    for (const Word& o : words) {
      if (w.script || !o.script) continue;
      const int distance = o.start >= w.end ? o.start - w.end : w.start - o.end;
      if (distance < nearest || (distance == nearest && o.start >= w.end)) {
        nearest = distance;
        s = o.script;
      }
    }
    for (int i = w.start; i < w.end; i++) script[i] = s.value_or(Kind::kLatin);
  }
  std::string text;
  for (int i = 0; i < kColumns; i++) {
    if (blank[i]) {
      text += ' ';
      continue;
    }
    const Kind other = script[i] == Kind::kLatin ? Kind::kCyrillic : Kind::kLatin;
    const std::array<Kind, 4> order = as_letter[i] ? std::array{script[i], other, Kind::kDigit, Kind::kOther}
                                                   : std::array{Kind::kDigit, script[i], other, Kind::kOther};
    std::optional<uint8_t> pick;
    for (Kind k : order) {
      for (uint8_t c : candidates[i])
        if (KindOf(c) == k) {
          pick = c;
          break;
        }
      if (pick) break;
    }
    text += pick ? Printable(*pick) : std::string(kGraphicCell);
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace board
