// What the LCD shows, for people: a PNG picture of the screen, a live view in
// the terminal, and the text rows printed at the end of a run.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "board.h"
#include "options.h"
#include "session.h"

namespace board {

struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};
// The panel's colours with the backlight on and off.
inline constexpr Rgb kLitGround{0xB4, 0xD2, 0x5A}, kLitPixel{0x1E, 0x2A, 0x1E};
inline constexpr Rgb kUnlitGround{0x6E, 0x76, 0x66}, kUnlitPixel{0x16, 0x1A, 0x16};
// Each LCD pixel is a square of this many PNG pixels a side.
inline constexpr int kPngScale = 4;

// false and a one-line message when the file cannot be written.
bool WriteLcdPng(const Mt12864j& lcd, const std::string& path, std::string& error);
// The same PNG in memory (empty when libpng fails).
std::string LcdPngBytes(const Mt12864j& lcd);

// One frame for a terminal: 32 lines of 128 half-block characters, two pixel
// rows each, in the panel's colours.
std::string LcdTermFrame(const Mt12864j& lcd);
// The same in braille cells of 2 x 4 pixels: 16 lines of 64 characters, for a
// terminal too small for the half blocks (80 x 24 and up).
std::string LcdBrailleFrame(const Mt12864j& lcd);
// A picture's lines inside a box-drawn frame `width` cells wide (the picture's width).
std::string Framed(const std::string& picture, int width);

struct TermSize {
  int cols, rows;
  bool operator==(const TermSize&) const = default;
};
// Each picture in its frame, the LCD line, the indicator row, two lines of
// key help and a status line: the sizes they need.
inline constexpr TermSize kHalfBlockTerm{130, 39};
inline constexpr TermSize kBrailleTerm{80, 24};
enum class TermPicture { kHalfBlocks, kBraille, kTooSmall };
// Half blocks where they fit or where the size is unknown (not a terminal).
TermPicture PictureFor(std::optional<TermSize> size);
// The terminal's size on fd, or nullopt when fd is not a terminal.
std::optional<TermSize> TerminalSize(int fd);
// `text` in lines of at most `width` characters, broken between the entries
// of a help line (two blanks) where it can, else between words.
std::vector<std::string> WrapWords(const std::string& text, int width);

// The board's indicators in one row: the eight LEDs (● lit, ○ dark, ◐ went
// on and off since the last look), the buzzer, the Ethernet PHY's link and
// activity, the microSD card's activity. Look() gives the row for the time
// since the previous Look().
class IndicatorRow {
 public:
  explicit IndicatorRow(Board& board);
  // Notes what passes between two looks too fast to be seen at them.
  void Sample();
  std::string Peek() const;
  std::string Look();

 private:
  Board& board_;
  SimTime since_ = 0;
  uint64_t sd_blocks_ = 0;
  bool eth_active_ = false;
};

// Draws the screen on `out` while simulated time runs, whenever it or the
// indicators changed (at least every kMaxInterval), at most every
// kMinInterval of wall time; looks at them
// every kPeriod of simulated time. The picture fits the terminal `size`
// reports, and is drawn anew when the terminal is resized; below the
// smallest size one line says what size is needed.
class LcdTermView {
 public:
  static constexpr SimTime kPeriod = Millis(20);
  static constexpr std::chrono::milliseconds kMinInterval{50};
  // The simulated time on the LCD line moves on at least this often.
  static constexpr std::chrono::milliseconds kMaxInterval{1000};
  using SizeSource = std::function<std::optional<TermSize>()>;
  LcdTermView(Board& board, std::ostream& out, SizeSource size = {});
  ~LcdTermView();
  LcdTermView(const LcdTermView&) = delete;
  LcdTermView& operator=(const LcdTermView&) = delete;
  // The last frame, drawn whatever the interval.
  void Final() { Draw(); }
  // Lines drawn under the picture (help, status), each wrapped to the
  // terminal's width; a change is drawn like a screen change.
  void SetFooter(const std::string& footer);
  // Draws what changed since the last picture (each tick of the board's clock does; the run loop while the run holds).
  void Refresh();

 private:
  void Tick();
  void Draw();
  Board& board_;
  std::ostream& out_;
  SizeSource size_;
  IndicatorRow indicators_;
  std::optional<TermSize> drawn_size_;
  Clock::EventId event_ = Clock::kNoEvent;
  uint64_t drawn_changes_ = ~uint64_t{0};
  std::string drawn_indicators_;
  std::chrono::steady_clock::time_point last_draw_{};
  std::string footer_;
  bool footer_changed_ = false;
};

// The 8 text rows, decoded with the program's font; false and a message when it has none.
bool PrintLcdRows(Session& session, std::ostream& out, std::string& error);

// --screenshot and --print-lcd at the end of a run: every output that can be
// written is; one line for each that cannot.
std::vector<std::string> WriteLcdExitOutputs(Session& session, const Options& options, std::ostream& out);

}  // namespace board
