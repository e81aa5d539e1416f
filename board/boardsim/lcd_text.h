// Screen text through the running program's own 6x8 font: expected text is
// drawn with it and compared with the pixels the LCD shows, and cells are
// decoded back to characters. A cell shows a character drawn normally or
// inverted; glyphs that look alike are equal, as they are to a person.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"
#include "models/mt12864j.h"

namespace board {

class LcdText {
 public:
  static constexpr int kCellWidth = 6, kColumns = 21, kRows = 8;
  static constexpr size_t kFontBytes = kCellWidth * 256;
  static constexpr const char* kFontSymbol = "mt12864j_font";
  // What Decode shows for a cell that no character of the font draws.
  static constexpr const char* kGraphicCell = "\u2591";

  // nullopt and a message when the program has no font table of that name and size.
  static std::optional<LcdText> FromProgram(Engine& engine, std::string& error);
  explicit LcdText(std::vector<uint8_t> font);

  // Row `row` shows `text` (Windows-1251) from cell column 0, and nothing but blanks after it.
  bool RowIs(const Mt12864j& lcd, int row, std::string_view text) const;
  // `text` appears somewhere in row `row`, at any pixel column.
  bool RowHas(const Mt12864j& lcd, int row, std::string_view text) const;
  // The 21 cells of the row as UTF-8, trailing blanks removed.
  std::string Decode(const Mt12864j& lcd, int row) const;

 private:
  bool CellIs(const Mt12864j& lcd, int row, int x, uint8_t code) const;
  std::vector<uint8_t> font_;
};

}  // namespace board
