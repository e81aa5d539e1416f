// The ways to see the LCD: PNG screenshots, decoded text rows, the terminal
// frame, and the Windows-1251 conversion of screen text.
#include "boardsim/lcd_view.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <png.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "boardsim/cp1251.h"
#include "boardsim/lcd_text.h"
#include "clk.h"
#include "disp.h"
#include "module_harness.h"
#include "mt12864j_drv.h"
#include "screen_text.h"

namespace {

using test::Cp1251;
using test::Font;

using board::Mt12864j;
using board::Rgb;

// Runs `draw` after the display's start-up; the board stays for inspection.
struct Drawn {
  std::unique_ptr<test::ModuleHarness> harness;
  // The whole program runs inside this constructor, so the screen is finished when it returns, and
  // a draw function may capture the test's locals by reference. The clock, the timer and the
  // display are set up in that order before anything is drawn.
  explicit Drawn(std::function<void()> draw) {
    harness = std::make_unique<test::ModuleHarness>([draw] {
      clk_CoreConfig();
      itmr_Init();
      disp_Init();
      draw();
    });
    // A fatal assertion cannot be used in a constructor, so a run that does not end is recorded as
    // a failure and the test goes on.
    EXPECT_TRUE(harness->RunToEnd());
  }
  // The reference points into the harness and is good only while this object lives.
  const Mt12864j& Lcd() { return harness->Board().GetLcd(); }
};

// Every code the font draws: the symbols, printable ASCII, Io, the Cyrillic alphabet.
std::vector<uint8_t> DrawnCodes() {
  // The counts are 6 + 94 + 2 + 64 = 166. The space, 0x20, is not among them.
  std::vector<uint8_t> codes;
  for (int c = 0x01; c <= 0x06; c++) codes.push_back(static_cast<uint8_t>(c));
  for (int c = 0x21; c <= 0x7E; c++) codes.push_back(static_cast<uint8_t>(c));
  codes.push_back(0xA8);
  codes.push_back(0xB8);
  // The counter must be wider than a byte: a uint8_t would wrap from 0xFF to 0 and the loop would
  // never end.
  for (int c = 0xC0; c <= 0xFF; c++) codes.push_back(static_cast<uint8_t>(c));
  return codes;
}

struct Png {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  Rgb At(int x, int y) const {
    // Rows are packed without padding, three bytes to a pixel. In an image 4 pixels wide, (1, 2)
    // starts at (2 * 4 + 1) * 3 = 27. Coordinates are not checked, so callers must stay inside the
    // image.
    const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    return {p[0], p[1], p[2]};
  }
};

// Uses libpng's simplified interface, which wants the version set before the first call. Both a
// file that cannot be opened and one that cannot be decoded give nullopt.
std::optional<Png> ReadPng(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
  // The format is chosen between the two calls, which makes libpng convert whatever the file holds
  // to RGB. It also has to precede PNG_IMAGE_SIZE, which works out the buffer size from it.
  image.format = PNG_FORMAT_RGB;
  Png png;
  png.width = static_cast<int>(image.width);
  png.height = static_cast<int>(image.height);
  png.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, png.rgb.data(), 0, nullptr)) return std::nullopt;
  return png;
}

// A PNG file of this test run alone (parallel runs and builds never share
// it), removed when the test ends.
struct RunPng {
  // GoogleTest knows a current test only while one is running, so this object has to be created
  // inside a test body.
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("lcd-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) +
                             "-" + std::to_string(::getpid()) + ".png"))
                               .string();
  // Runs on an early return from a failed assertion too, and does no harm if the file was never
  // written.
  ~RunPng() { std::filesystem::remove(path); }
};

// The test screen: every drawn character code, one per cell in code order
// from the top-left cell, 21 to a row (166 codes in 168 cells).
TEST(LcdPng, TestScreenWithEveryCharacterCode) {
  const std::vector<uint8_t> codes = DrawnCodes();
  ASSERT_LE(codes.size(), 21u * 8u);
  Drawn d([&] {
    for (size_t i = 0; i < codes.size(); i++)
      disp_ShowChar(static_cast<uint16_t>(i % 21), static_cast<uint16_t>(i / 21), codes[i]);
  });
  const RunPng png_file;
  const std::string& path = png_file.path;
  std::string error;
  ASSERT_TRUE(board::WriteLcdPng(d.Lcd(), path, error)) << error;

  const auto png = ReadPng(path);
  ASSERT_TRUE(png) << "cannot read back " << path;
  // The size is asserted before any pixel is read, since At does no range check of its own.
  ASSERT_EQ(png->width, 128 * board::kPngScale);
  ASSERT_EQ(png->height, 64 * board::kPngScale);
  // Every PNG pixel is the lit panel's colour of the glyph pixel it shows.
  int mismatches = 0;
  for (int y = 0; y < png->height; y++)
    for (int x = 0; x < png->width; x++) {
      const int lx = x / board::kPngScale, ly = y / board::kPngScale;
      // Cells are 6 pixels wide and 8 high. LCD pixel (13, 9) is in cell 1 * 21 + 2 = 23, and
      // shows bit 1 of column 1 of that glyph.
      const size_t cell = static_cast<size_t>(ly / 8) * 21 + lx / 6;
      bool dark = false;
      // 21 cells cover 126 of the 128 columns. Without the first test, column 126 would count as
      // the first cell of the next row. The second test keeps the two cells past the last code
      // light. Bit 0 of a font byte is the top pixel.
      if (lx < 126 && cell < codes.size()) dark = (mt12864j_font.bytes[codes[cell] * 6 + lx % 6] >> (ly % 8)) & 1;
      // The counter goes up at each mismatch, but only the first five are described, so a wholly
      // wrong picture does not flood the log.
      if (png->At(x, y) != (dark ? board::kLitPixel : board::kLitGround) && ++mismatches <= 5)
        ADD_FAILURE() << "PNG pixel " << x << "," << y << " (LCD " << lx << "," << ly << ")";
    }
  EXPECT_EQ(mismatches, 0);
}

// The glyph is drawn before the light goes out, so the picture must survive and only its two
// colours change.
TEST(LcdPng, UnlitPanelColours) {
  Drawn d([] {
    disp_ShowChar(0, 0, 0xDB);  // Ы: dark pixel at 1,0
    disp_LedOff();
  });
  const RunPng png_file;
  const std::string& path = png_file.path;
  std::string error;
  ASSERT_TRUE(board::WriteLcdPng(d.Lcd(), path, error)) << error;
  const auto png = ReadPng(path);
  ASSERT_TRUE(png);
  EXPECT_EQ(png->At(1 * board::kPngScale, 0), board::kUnlitPixel);
  EXPECT_EQ(png->At(0, 0), board::kUnlitGround);
}

TEST(LcdPng, UnwritablePathSaysWhy) {
  Drawn d([] {});
  std::string error;
  EXPECT_FALSE(board::WriteLcdPng(d.Lcd(), "/nonexistent-folder/screen.png", error));
  // The end of the message is the C library's text for a missing folder.
  EXPECT_EQ(error, "cannot write screenshot /nonexistent-folder/screen.png: No such file or directory");
}

struct DecodeCase {
  const char* what;
  // Stored in the table and run later, inside the harness, once the display has been started.
  std::function<void()> draw;  // on row 0
  const char* expected;
};
// GoogleTest finds this by the type's namespace and prints the case's name on a failure instead of
// its raw bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.what; }

class LcdDecode : public ::testing::TestWithParam<DecodeCase> {};

// The expected text has no trailing blanks although the row is 21 cells wide, so Decode must drop
// them. Leading blanks are kept, as the inverse case shows.
TEST_P(LcdDecode, RowReadsAsAPersonReadsIt) {
  Drawn d(GetParam().draw);
  EXPECT_EQ(Font().Decode(d.Lcd(), 0), GetParam().expected);
}

void Show(const char* utf8) {
  // Static, so that the pointer handed to the display stays valid after this function returns. The
  // next call replaces the text.
  static std::string text;
  text = Cp1251(utf8);
  disp_ShowStr(0, 0, text.c_str());
}

// The decoder sees only pixels, and some Latin and Cyrillic letters look alike, as do the digit 0
// and the letter O. Neighbours have to decide: in "ЖОРА" only the first letter is plainly
// Cyrillic, and it settles the other three.
INSTANTIATE_TEST_SUITE_P(
    Cases, LcdDecode,
    ::testing::Values(DecodeCase{"ASCII", [] { Show("Hello, board!"); }, "Hello, board!"},
                      DecodeCase{"Cyrillic look-alikes in a Cyrillic word", [] { Show("Привет, мир! Ёё"); },
                                 "Привет, мир! Ёё"},
                      DecodeCase{"a Cyrillic word all of look-alikes but one", [] { Show("ЖОРА"); }, "ЖОРА"},
                      DecodeCase{"digit 0 and letter O by their neighbours", [] { Show("OK 100 IP 192.168.0.1"); },
                                 "OK 100 IP 192.168.0.1"},
                      DecodeCase{"a lone 0", [] { mt12864j_PrintNum(0, 0, 0, 0); }, "0"},
                      DecodeCase{"inverse cells",
                                 [] {
                                   // Converted first so that one byte is one letter and the index
                                   // can serve as the cell number; in UTF-8 the four letters would
                                   // take eight bytes. Starting at cell 2 gives the two leading
                                   // spaces.
                                   const std::string w = Cp1251("Меню");
                                   for (size_t i = 0; i < w.size(); i++)
                                     disp_ShowCharEx(static_cast<uint16_t>(2 + i), 0, static_cast<uint8_t>(w[i]), 1);
                                 },
                                 "  Меню"},
                      DecodeCase{"the symbols", [] { disp_ShowStr(0, 0, "\x01\x02\x03\x04\x05\x06"); }, "☺☻♥♦♣♠"},
                      DecodeCase{"a cell no character draws",
                                 [] {
                                   disp_ShowStr(0, 0, "ab");
                                   // Cell 3 spans columns 18 to 23. Cell 2 stays empty and reads
                                   // as a space, and the stray pattern reads as the shade
                                   // character.
                                   disp_ShowByte(19, 0, 0x55);  // in cell 3
                                 },
                                 "ab ░"}));

TEST(LcdText, RowIsWantsTheRestOfTheRowBlankAndRowHasFindsAnyColumn) {
  Drawn d([] {
    disp_ShowStr(0, 0, "menu");
    // Column 40 is four pixels into cell 6, so reading cell by cell would miss this letter. It
    // also lies past "menu", which ends at column 23; that is why RowIs fails below, and why
    // "menux" is not found.
    mt12864j_PrintString(0, 40, "x", 0);  // off the cell grid
  });
  const board::LcdText font = Font();
  EXPECT_FALSE(font.RowIs(d.Lcd(), 0, "menu"));
  EXPECT_TRUE(font.RowHas(d.Lcd(), 0, "menu"));
  EXPECT_TRUE(font.RowHas(d.Lcd(), 0, "x"));
  EXPECT_FALSE(font.RowHas(d.Lcd(), 0, "menux"));
}

TEST(Cp1251, MatchesIconvForEveryCharacter) {
  iconv_t cd = iconv_open("UTF-8", "CP1251");
  // iconv_open reports failure as -1, not as a null pointer.
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  for (int b = 0x01; b <= 0xFF; b++) {
    // Windows-1251 leaves this one code unassigned, so there is nothing to compare it with.
    if (b == 0x98) continue;  // no character
    char in[1] = {static_cast<char>(b)};
    char out[8] = {};
    char* pin = in;
    char* pout = out;
    size_t nin = 1, nout = sizeof out;
    ASSERT_NE(iconv(cd, &pin, &nin, &pout, &nout), static_cast<size_t>(-1)) << b;
    // iconv moves pout past the last byte it wrote, so the two pointers enclose exactly the
    // converted character, whatever its length.
    const std::string utf8(out, pout);
    EXPECT_EQ(board::Cp1251ToUtf8(std::string(1, static_cast<char>(b))), utf8) << "byte 0x" << std::hex << b;
    std::string error;
    EXPECT_EQ(board::Utf8ToCp1251(utf8, error), std::string(1, static_cast<char>(b))) << utf8 << ": " << error;
  }
  iconv_close(cd);
}

struct BadTextCase {
  const char* text;
  const char* error;
};

class Cp1251Bad : public ::testing::TestWithParam<BadTextCase> {};

TEST_P(Cp1251Bad, NamesTheProblem) {
  std::string error;
  EXPECT_FALSE(board::Utf8ToCp1251(GetParam().text, error));
  EXPECT_EQ(error, GetParam().error);
}

// Positions count from one. In the second case byte 3 is a lead byte with nothing after it; in the
// third, byte 2 is the letter A standing where a continuation byte belongs.
INSTANTIATE_TEST_SUITE_P(Cases, Cp1251Bad,
                         ::testing::Values(BadTextCase{"a☺", "\"☺\" (U+263A) is not a Windows-1251 character"},
                                           BadTextCase{"ab\xC3", "the text is not UTF-8 (byte 3)"},
                                           BadTextCase{"\xD0\x41", "the text is not UTF-8 (byte 2)"}));

TEST(LcdTermFrame, TwoPixelRowsPerLineInHalfBlocks) {
  Drawn d([] {
    // Stored inverted: these make columns 0-2 of page 0 show 0x01, 0x02, 0x03.
    disp_ShowByte(0, 0, 0xFE);
    disp_ShowByte(1, 0, 0xFD);
    disp_ShowByte(2, 0, 0xFC);
  });
  // Each text line shows two pixel rows, so 64 rows give 32 lines. Row 0 is the upper half of a
  // character and row 1 the lower: 0x01 gives the upper block, 0x02 the lower and 0x03 the full
  // one.
  const std::string frame = board::LcdTermFrame(d.Lcd());
  std::vector<std::string> lines;
  size_t start = 0;
  // Only text that ends in a newline is collected, so the count also shows that each of the 32
  // lines is terminated.
  for (size_t nl; (nl = frame.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(frame.substr(start, nl - start));
  ASSERT_EQ(lines.size(), 32u);
  // Colour codes end in 'm'. The last one before the first block character therefore marks where
  // the picture starts.
  const size_t text = lines[0].rfind('m', lines[0].find("\u2580")) + 1;  // after the colour codes
  // Three block characters of three bytes each and one space make 10 bytes.
  EXPECT_EQ(lines[0].substr(text, 10), "\u2580\u2584\u2588 ");
  for (const char* block : {"\u2580", "\u2584", "\u2588"})
    EXPECT_EQ(lines[1].find(block), std::string::npos) << "nothing else is dark";
}

}  // namespace

namespace {

// Text after the last newline is left out, which callers must allow for when they count rows.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(text.substr(start, nl - start));
  return lines;
}

// What a terminal shows of a line: colour codes dropped, one cell per character.
std::vector<std::string> Cells(const std::string& line) {
  std::vector<std::string> cells;
  for (size_t i = 0; i < line.size();) {
    if (line[i] == '\x1b') {
      // Steps past the sequence's final letter. Sequences have to end in one of these four letters
      // to be skipped correctly.
      i = line.find_first_of("mKJH", i) + 1;
      continue;
    }
    size_t n = 1;
    const auto lead = static_cast<unsigned char>(line[i]);
    // The lead byte gives the length, tested from the highest range down because a larger lead
    // also passes the smaller limits. A braille character starts with 0xE2 and so takes 3 bytes.
    if (lead >= 0xF0) n = 4;
    else if (lead >= 0xE0) n = 3;
    else if (lead >= 0xC0) n = 2;
    cells.push_back(line.substr(i, n));
    i += n;
  }
  return cells;
}

TEST(LcdBrailleFrame, TwoByFourPixelsPerCell) {
  Drawn d([] {
    // Stored inverted: columns 0-2 of page 0 show 0x01, 0x02, 0x03; column 127 shows 0x80.
    disp_ShowByte(0, 0, 0xFE);
    disp_ShowByte(1, 0, 0xFD);
    disp_ShowByte(2, 0, 0xFC);
    disp_ShowByte(127, 0, 0x7F);
  });
  // A cell is 2 pixels wide and 4 high, so the panel becomes 64 cells by 16 lines, and one 8-pixel
  // page covers two lines.
  const std::vector<std::string> lines = Lines(board::LcdBrailleFrame(d.Lcd()));
  ASSERT_EQ(lines.size(), 16u);
  for (const std::string& line : lines) EXPECT_EQ(Cells(line).size(), 64u);
  const std::vector<std::string> top = Cells(lines[0]);
  // Dot n sets bit n - 1 above U+2800, so dots 1 and 5 add 0x01 and 0x10.
  EXPECT_EQ(top[0], "\u2811");  // (0,0) dot 1 and (1,1) dot 5
  EXPECT_EQ(top[1], "\u2803");  // (2,0) and (2,1): dots 1 and 2
  EXPECT_EQ(top[2], "\u2800");
  const std::vector<std::string> second = Cells(lines[1]);
  EXPECT_EQ(second[63], "\u2880");  // (127,7): right column, fourth row of the second cell row
}

struct SizeCase {
  // Empty when the terminal's size is not known.
  std::optional<board::TermSize> size;
  board::TermPicture picture;
};

class TermPictureFor : public ::testing::TestWithParam<SizeCase> {};

TEST_P(TermPictureFor, HalfBlocksOnlyWhereTheyFit) { EXPECT_EQ(board::PictureFor(GetParam().size), GetParam().picture); }

using board::TermPicture;
// Half blocks need both 130 columns and 36 rows, and 129 x 36 and 130 x 35 each miss by one. An
// unknown size gets half blocks too.
INSTANTIATE_TEST_SUITE_P(
    Sizes, TermPictureFor,
    ::testing::Values(SizeCase{std::nullopt, TermPicture::kHalfBlocks},
                      SizeCase{board::TermSize{130, 36}, TermPicture::kHalfBlocks},
                      SizeCase{board::TermSize{200, 60}, TermPicture::kHalfBlocks},
                      SizeCase{board::TermSize{129, 36}, TermPicture::kBraille},
                      SizeCase{board::TermSize{130, 35}, TermPicture::kBraille},
                      SizeCase{board::TermSize{80, 24}, TermPicture::kBraille}));

TEST(LcdTermView, FitsTheTerminalAndRedrawsOnResize) {
  Drawn d([] { disp_ShowByte(0, 0, 0x00); });
  board::TermSize size{140, 45};
  std::ostringstream out;
  // The callback reads the local by reference, so assigning to size further down acts as a resize
  // of the terminal.
  board::LcdTermView view(d.harness->Board(), out, [&size] { return std::optional<board::TermSize>(size); });
  view.SetFooter("[buttons] help\nsecond footer line");
  view.Final();
  size = {80, 24};
  view.Final();
  const std::string text = out.str();
  // The last clear-screen code splits the output into what was drawn at each size. It must not be
  // at the very start, or there would be no first picture before it.
  const size_t second = text.rfind("\x1b[2J");
  ASSERT_NE(second, std::string::npos);
  ASSERT_GT(second, 0u) << "the new size starts from a cleared screen";
  const std::string before = text.substr(0, second), after = text.substr(second);
  EXPECT_NE(before.find("\u2588"), std::string::npos) << "half blocks at 140 x 45";
  EXPECT_EQ(after.find("\u2588"), std::string::npos);
  const std::vector<std::string> lines = Lines(after);
  // The one added is the row the cursor stands on after the last newline.
  ASSERT_LE(lines.size() + 1, 24u) << "the picture, its status line, the footer and the cursor fit 24 rows";
  for (const std::string& line : lines) EXPECT_LE(Cells(line).size(), 80u) << line;
  EXPECT_EQ(Cells(lines[0])[1], "\u2800");
  // The dots add 0x01, 0x02, 0x04 and 0x40, giving 0x47. These are rows 0 to 3; the lower half of
  // the page belongs to the next line.
  EXPECT_EQ(Cells(lines[0])[0], "\u2847") << "column 0 of page 0 all dark: dots 1, 2, 3, 7";
  EXPECT_NE(after.find("braille view"), std::string::npos);
  EXPECT_NE(after.find("second footer line"), std::string::npos);
}

}  // namespace
