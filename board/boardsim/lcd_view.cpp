/*
 * Turns the LCD's pixels into a PNG, terminal pictures and decoded text rows. For the PNG an RGB
 * image is built and handed to libpng, which writes to a file or to memory. LcdTermView keeps a
 * live picture: a timer on the board's clock calls Tick, which samples the indicators and lets
 * Refresh decide, by host time and by what has changed, whether to call Draw. IndicatorRow gathers
 * activity between drawings; Peek leaves that state alone, while Look, called by Draw, starts a
 * new interval.
 */
#include "lcd_view.h"

#include <png.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>

#include "lcd_text.h"
#include "models/eth_phy.h"
#include "models/sd_card.h"

namespace board {

namespace {
// Carries a failure from libpng's error callback back to EncodePng: where to jump, and what went
// wrong.
struct PngFailure {
  std::jmp_buf jump;
  char message[256] = "";
};

void OnPngError(png_structp png, png_const_charp message) {
  auto* f = static_cast<PngFailure*>(png_get_error_ptr(png));
  // The text is copied before the jump, cut to 255 characters if longer. libpng requires that an
  // error handler does not return, hence the longjmp.
  std::snprintf(f->message, sizeof f->message, "%s", message);
  std::longjmp(f->jump, 1);
}
// Takes the place of libpng's default handler, which prints warnings to stderr and would disturb a
// live terminal picture.
void OnPngWarning(png_structp, png_const_charp) {}

// libpng reports errors by a long jump: nothing with a destructor lives between setjmp and the writes.
bool EncodePng(std::FILE* file, const std::vector<png_bytep>& rows, int width, int height, PngFailure& failure) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, OnPngError, OnPngWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // setjmp returns 0 when the point is set and 1 when OnPngError jumps back, so an error in the
  // writes below ends here and both structs are freed.
  if (setjmp(failure.jump)) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, const_cast<png_bytepp>(rows.data()));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

const char* kHalfBlocks[4] = {" ", "\u2580", "\u2584", "\u2588"};  // none, upper, lower, both dark

// The escape for a 24-bit colour: layer 38 sets the foreground, 48 the background.
std::string Colour(int layer, Rgb c) {
  return "\x1b[" + std::to_string(layer) + ";2;" + std::to_string(c.r) + ";" + std::to_string(c.g) + ";" +
         std::to_string(c.b) + "m";
}
}  // namespace

namespace {
// The screen as a PNG written to `file`; false and a message when libpng fails.
bool EncodeLcdPng(const Mt12864j& lcd, std::FILE* file, std::string& error) {
  const int width = Mt12864j::kWidth * kPngScale, height = Mt12864j::kHeight * kPngScale;
  const Rgb ground = lcd.Backlight() ? kLitGround : kUnlitGround;
  const Rgb pixel = lcd.Backlight() ? kLitPixel : kUnlitPixel;
  std::vector<uint8_t> image(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      // The integer division repeats each LCD pixel over a square: at a scale of 4, x from 0 to 3
      // all read column 0.
      const Rgb c = lcd.Pixel(x / kPngScale, y / kPngScale) ? pixel : ground;
      uint8_t* p = &image[(static_cast<size_t>(y) * width + x) * 3];
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
    }
  std::vector<png_bytep> rows(height);
  // The rows point into `image`, which must therefore stay unresized until libpng has written
  // them.
  for (int y = 0; y < height; y++) rows[y] = &image[static_cast<size_t>(y) * width * 3];
  PngFailure failure;
  if (!EncodePng(file, rows, width, height, failure)) {
    // The message can be empty, as when a libpng struct could not be created.
    error = failure.message[0] ? failure.message : "libpng failed";
    return false;
  }
  return true;
}
}  // namespace

bool WriteLcdPng(const Mt12864j& lcd, const std::string& path, std::string& error) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
  if (!file) {
    error = "cannot write screenshot " + path + ": " + std::strerror(errno);
    return false;
  }
  std::string problem;
  if (!EncodeLcdPng(lcd, file.get(), problem)) {
    error = "cannot write screenshot " + path + ": " + problem;
    return false;
  }
  // Closed by hand because buffered bytes may fail to reach the disk only now, and the unique_ptr
  // would drop fclose's result. release() keeps it from closing the file a second time.
  if (std::fclose(file.release()) != 0) {
    error = "cannot write screenshot " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

std::string LcdPngBytes(const Mt12864j& lcd) {
  char* data = nullptr;
  size_t size = 0;
  std::FILE* file = open_memstream(&data, &size);
  if (!file) return {};
  std::string problem;
  const bool ok = EncodeLcdPng(lcd, file, problem);
  // open_memstream settles `data` and `size` at a flush or close, so the close comes before the
  // copy. The buffer is left to the caller and is freed below, on failure too.
  std::fclose(file);
  std::string bytes = ok ? std::string(data, size) : std::string();
  std::free(data);
  return bytes;
}

std::string LcdTermFrame(const Mt12864j& lcd) {
  const Rgb ground = lcd.Backlight() ? kLitGround : kUnlitGround;
  const Rgb pixel = lcd.Backlight() ? kLitPixel : kUnlitPixel;
  std::string frame;
  // One text line shows two pixel rows, so 64 rows make 32 lines. The upper pixel adds 1 and the
  // lower 2 to the index into kHalfBlocks.
  for (int y = 0; y < Mt12864j::kHeight; y += 2) {
    frame += Colour(38, pixel) + Colour(48, ground);
    for (int x = 0; x < Mt12864j::kWidth; x++)
      frame += kHalfBlocks[(lcd.Pixel(x, y) ? 1 : 0) | (lcd.Pixel(x, y + 1) ? 2 : 0)];
    frame += "\x1b[0m\n";
  }
  return frame;
}

std::string LcdBrailleFrame(const Mt12864j& lcd) {
  const Rgb ground = lcd.Backlight() ? kLitGround : kUnlitGround;
  const Rgb pixel = lcd.Backlight() ? kLitPixel : kUnlitPixel;
  // Dot bits of a braille cell (U+2800 + bits) by column and row within the cell.
  static constexpr uint8_t kDots[2][4] = {{0x01, 0x02, 0x04, 0x40}, {0x08, 0x10, 0x20, 0x80}};
  std::string frame;
  // One character covers 2 by 4 pixels, so the picture is 64 characters wide and 16 lines high.
  for (int y = 0; y < Mt12864j::kHeight; y += 4) {
    frame += Colour(38, pixel) + Colour(48, ground);
    for (int x = 0; x < Mt12864j::kWidth; x += 2) {
      unsigned bits = 0;
      for (int dx = 0; dx < 2; dx++)
        for (int dy = 0; dy < 4; dy++)
          if (lcd.Pixel(x + dx, y + dy)) bits |= kDots[dx][dy];
      // With the two top dots dark, bits are 0x01 | 0x08 = 0x09 and cp is 0x2809, which goes out
      // as E2 A0 89.
      const unsigned cp = 0x2800 + bits;  // three bytes of UTF-8
      frame += static_cast<char>(0xE0 | (cp >> 12));
      frame += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      frame += static_cast<char>(0x80 | (cp & 0x3F));
    }
    frame += "\x1b[0m\n";
  }
  return frame;
}

// `width` is the picture's width in cells; it is passed in because the lines also hold colour
// escapes, which take no cell. The erase at each line's end removes what a wider line left there.
std::string Framed(const std::string& picture, int width) {
  std::string rule;
  for (int i = 0; i < width; i++) rule += "\u2500";
  std::string out = "\u250C" + rule + "\u2510\x1b[K\n";
  for (size_t at = 0; at < picture.size();) {
    const size_t nl = std::min(picture.find('\n', at), picture.size());
    out += "\u2502" + picture.substr(at, nl - at) + "\u2502\x1b[K\n";
    at = nl + 1;
  }
  return out + "\u2514" + rule + "\u2518\x1b[K\n";
}

TermPicture PictureFor(std::optional<TermSize> size) {
  // An unknown size gets the half blocks. Otherwise columns and rows must both suffice: a wide
  // terminal with too few rows falls to braille or to too small.
  if (!size || (size->cols >= kHalfBlockTerm.cols && size->rows >= kHalfBlockTerm.rows)) return TermPicture::kHalfBlocks;
  if (size->cols >= kBrailleTerm.cols && size->rows >= kBrailleTerm.rows) return TermPicture::kBraille;
  return TermPicture::kTooSmall;
}

std::optional<TermSize> TerminalSize(int fd) {
  winsize ws{};
  // A size of zero is treated as unknown, so callers never get a width of 0.
  if (ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return std::nullopt;
  return TermSize{ws.ws_col, ws.ws_row};
}

namespace {
// Characters on the screen: UTF-8 continuation bytes take no cell.
size_t Cells(std::string_view s) {
  size_t n = 0;
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// Breaks `text` at the last `sep` that leaves at most `width` cells before it.
std::vector<std::string> Break(const std::string& text, int width, const std::string& sep) {
  std::vector<std::string> lines;
  std::string rest = text;
  while (Cells(rest) > static_cast<size_t>(width)) {
    size_t cut = std::string::npos;
    // For "aa bb cc", width 5 and a single space, the cuts at 2 and 5 both fit and the later one
    // wins: "aa bb", then "cc".
    for (size_t at = rest.find(sep); at != std::string::npos && Cells(rest.substr(0, at)) <= static_cast<size_t>(width);
         at = rest.find(sep, at + 1))
      cut = at;
    // Without a usable separator the loop has to stop, as it would take nothing off. The last line
    // may then be wider than `width`; WrapWords deals with that.
    if (cut == std::string::npos || cut == 0) break;
    lines.push_back(rest.substr(0, cut));
    rest.erase(0, std::min(rest.find_first_not_of(' ', cut), rest.size()));
  }
  lines.push_back(rest);
  return lines;
}
}  // namespace

std::vector<std::string> WrapWords(const std::string& text, int width) {
  std::vector<std::string> lines;
  // Three passes, from coarse to fine: at double spaces, which keeps entries set apart by them
  // whole where they fit, then at single spaces, then within a word. `width` must be at least 1,
  // so that each cut takes something off.
  for (const std::string& entry_line : Break(text, width, "  "))
    for (std::string& line : Break(entry_line, width, " ")) {
      // A word longer than the line is cut.
      while (Cells(line) > static_cast<size_t>(width)) {
        // Counts the bytes of `width` characters, taking continuation bytes along with their lead
        // byte so that no character is split.
        size_t bytes = 0;
        for (int n = 0; n < width; n++) {
          bytes++;
          while (bytes < line.size() && (static_cast<unsigned char>(line[bytes]) & 0xC0) == 0x80) bytes++;
        }
        lines.push_back(line.substr(0, bytes));
        line = line.substr(bytes);
      }
      lines.push_back(std::move(line));
    }
  return lines;
}

IndicatorRow::IndicatorRow(Board& board) : board_(board), since_(board.GetClock().Now()) {
  // Blocks moved before this row existed are taken as the baseline and do not show as activity.
  if (const SdCard* sd = board_.Find<SdCard>()) sd_blocks_ = sd->BlocksRead() + sd->BlocksWritten();
}

void IndicatorRow::Sample() {
  // The activity bit may be up only briefly, so it is latched here until Look clears it; call this
  // often between looks.
  if (const EthPhy* phy = board_.Find<EthPhy>()) eth_active_ = eth_active_ || (phy->Status() & (1u << 3)) != 0;
}

std::string IndicatorRow::Peek() const {
  const Leds& leds = board_.GetLeds();
  std::string row = "LEDs";
  for (int i = 0; i < Leds::kCount; i++) {
    const auto& history = leds.History(i);
    // An LED counts as blinking when its last two changes both came after the last look. With
    // since_ at 100 ms, changes at 110 and 130 give the half circle; a single change at 110 just
    // shows the new state.
    const bool blinked = !history.empty() && history.back().at > since_ && history.size() >= 2 &&
                         history[history.size() - 2].at > since_;
    row += " " + std::to_string(i) + (blinked ? "\u25D0" : leds.On(i) ? "\u25CF" : "\u25CB");
  }
  row += board_.GetBuzzer().Sounding() ? "  buzzer: ON " : "  buzzer: off";
  if (const EthPhy* phy = board_.Find<EthPhy>()) {
    row += "  ETH: ";
    row += !phy->Ready() ? "PHY not ready" : !phy->LinkUp() ? "link down" : eth_active_ ? "link, active" : "link, idle";
  }
  if (const SdCard* sd = board_.Find<SdCard>()) {
    row += "  SD: ";
    row += !sd->Present() ? "no card" : sd->BlocksRead() + sd->BlocksWritten() != sd_blocks_ ? "active" : "idle";
  }
  return row;
}

std::string IndicatorRow::Look() {
  // The order matters: the row is made from the finished interval before the time, the latch and
  // the block count are reset for the next one.
  Sample();
  std::string row = Peek();
  since_ = board_.GetClock().Now();
  eth_active_ = false;
  if (const SdCard* sd = board_.Find<SdCard>()) sd_blocks_ = sd->BlocksRead() + sd->BlocksWritten();
  return row;
}

LcdTermView::LcdTermView(Board& board, std::ostream& out, SizeSource size)
    : board_(board), out_(out), size_(std::move(size)), indicators_(board) {
  Draw();
  // Scheduled after the first Draw, so a picture is up before the clock moves.
  event_ = board_.GetClock().After(kPeriod, [this] { Tick(); });
}

// The pending callback holds `this`, so it must be cancelled before the view goes away.
LcdTermView::~LcdTermView() { board_.GetClock().Cancel(event_); }

void LcdTermView::Tick() {
  // Each call books the next, and event_ follows it so that the destructor cancels the one still
  // pending.
  event_ = board_.GetClock().After(kPeriod, [this] { Tick(); });
  indicators_.Sample();
  Refresh();
}

void LcdTermView::Refresh() {
  const auto now = std::chrono::steady_clock::now();
  // Limits drawing by host time, however fast the board's clock runs. What is skipped is not lost:
  // the comparisons below are against the last drawn state, so a later tick picks it up.
  if (now - last_draw_ < kMinInterval) return;
  const bool resized = size_ && size_() != drawn_size_;
  // A blink drawn last time makes Peek differ from the drawn row once it is over, so the steady
  // state gets drawn too. kMaxInterval redraws an unchanged screen to keep the time shown moving.
  if (board_.GetLcd().Changes() != drawn_changes_ || footer_changed_ || resized ||
      indicators_.Peek() != drawn_indicators_ || now - last_draw_ >= kMaxInterval)
    Draw();
}

void LcdTermView::SetFooter(const std::string& footer) {
  // Nothing is drawn here; the flag makes a later Refresh do it, and setting the same footer again
  // costs no redraw.
  if (footer == footer_) return;
  footer_ = footer;
  footer_changed_ = true;
}

void LcdTermView::Draw() {
  const Mt12864j& lcd = board_.GetLcd();
  drawn_changes_ = lcd.Changes();
  footer_changed_ = false;
  drawn_indicators_ = indicators_.Look();
  // A new size starts from a clear screen: the old picture may be wider or longer.
  const std::optional<TermSize> size = size_ ? size_() : std::nullopt;
  // last_draw_ still has its initial value at the first drawing, which therefore clears the screen
  // as a resize does.
  const bool resized = last_draw_ == std::chrono::steady_clock::time_point{} || size != drawn_size_;
  if (resized) out_ << "\x1b[2J";
  drawn_size_ = size;
  last_draw_ = std::chrono::steady_clock::now();
  const TermPicture picture = PictureFor(size);
  if (picture == TermPicture::kTooSmall) {
    // The notice is written once per size rather than at each drawing; the footer is left out as
    // well.
    if (resized)
      out_ << "\x1b[Hterminal too small (need " << kBrailleTerm.cols << "x" << kBrailleTerm.rows << ")\x1b[K"
           << std::flush;
    return;
  }
  const bool braille = picture == TermPicture::kBraille;
  // Goes to the top left corner and writes over the old picture instead of clearing it, which
  // would flicker.
  out_ << "\x1b[H"
       << (braille ? Framed(LcdBrailleFrame(lcd), Mt12864j::kWidth / 2) : Framed(LcdTermFrame(lcd), Mt12864j::kWidth))
       << "LCD " << FormatTime(board_.GetClock().Now()) << ", backlight " << (lcd.Backlight() ? "on " : "off");
  if (braille)
    out_ << "; braille view (" << kHalfBlockTerm.cols << "x" << kHalfBlockTerm.rows << " shows half blocks)";
  out_ << "\x1b[K\n" << drawn_indicators_ << "\x1b[K\n";
  // The footer's lines wrapped to the width, as many as fit above the last
  // row (a line feed there would scroll the picture away).
  const int width = size ? size->cols : std::numeric_limits<int>::max();
  // The picture's 16 or 32 lines, two for the frame, one for the status and one for the indicators
  // make 20 or 36. A terminal of 40 rows showing half blocks leaves 40 - 1 - 36 = 3 footer lines.
  int room = size ? size->rows - 1 - (braille ? 20 : 36) : std::numeric_limits<int>::max();
  for (size_t at = 0; !footer_.empty() && at <= footer_.size();) {
    const size_t end = std::min(footer_.find('\n', at), footer_.size());
    for (const std::string& line : WrapWords(footer_.substr(at, end - at), width))
      if (room-- > 0) out_ << line << "\x1b[K\n";
    at = end + 1;
  }
  // Whatever a longer footer left below.
  out_ << "\x1b[J" << std::flush;
}

bool PrintLcdRows(Session& session, std::ostream& out, std::string& error) {
  auto text = LcdText::FromProgram(session.GetEngine(), error);
  // Without the program's font every drawn cell shows as graphics.
  const LcdText decoder = text ? std::move(*text) : LcdText(std::vector<uint8_t>(LcdText::kFontBytes, 0));
  for (int row = 0; row < LcdText::kRows; row++) out << decoder.Decode(session.GetBoard().GetLcd(), row) << "\n";
  out << std::flush;
  // Moving the font out leaves the optional engaged, so this still tells whether the program had
  // one. The rows are printed in either case.
  return text.has_value();
}

std::vector<std::string> WriteLcdExitOutputs(Session& session, const Options& options, std::ostream& out) {
  std::vector<std::string> problems;
  std::string error;
  // A failed screenshot does not keep the rows from being printed; each failure adds its own
  // message.
  if (options.screenshot && !WriteLcdPng(session.GetBoard().GetLcd(), *options.screenshot, error))
    problems.push_back(error);
  if (options.print_lcd && !PrintLcdRows(session, out, error)) problems.push_back("--print-lcd: " + error);
  return problems;
}

}  // namespace board
