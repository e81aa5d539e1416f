// The UART settings window's frame format on the line, as the far end sees
// it: after each confirmed edit, a far end set to that format reads the
// terminal's answer clean, with the characters one whole frame apart (data
// bits, parity and stop bits all count), and a far end one setting off
// reads garbage or the wrong spacing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boardsim/input_commands.h"
#include "boardsim/session.h"
#include "screen_text.h"
#include "serial_harness.h"

namespace {

using board::Button;
using board::Millis;
using board::SimTime;

struct FormatCase {
  const char* what;
  int row;        // the window's row: 1 data bits, 2 parity, 3 stop bits
  int downs;      // DOWN presses while editing it
  const char* shown;   // the row as the window shows it afterwards
  const char* format;  // what the board then sends
  const char* off;     // a far end one setting off
};
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.what; }

// A time in bit periods at 115200 baud.
double Bits(SimTime t) { return static_cast<double>(t) * 115200.0 / static_cast<double>(board::kTicksPerSecond); }

struct Heard {
  std::string text;
  int errors = 0;
  SimTime min_gap = 0;  // shortest time between two characters
};

class UartFormat : public ::testing::TestWithParam<FormatCase> {
 protected:
  void SetUp() override {
    board::SessionOptions options;
    options.program_dir = BOARD_BIN_DIR;
    options.strict = true;
    std::string error;
    s_ = board::Session::Create(options, error);
    ASSERT_TRUE(s_) << error;
    s_->GetBoard().Uart1Peer().OnReceive([this](const board::SerialChar& c) {
      heard_.push_back({s_->Now(), c});
    });
    // Logos, then the menu.
    for (int i = 0; i < 150 && !test::RowShows(s_->GetBoard().GetLcd(), 6, "7 Эл.тест RS485"); i++)
      ASSERT_TRUE(s_->RunFor(Millis(100))) << s_->StopReason();
  }
  void Tap(Button b, int times = 1) {
    for (int i = 0; i < times; i++) {
      board::TapButton(s_->GetBoard(), b);
      ASSERT_TRUE(s_->RunFor(Millis(300))) << s_->StopReason();
    }
  }
  // "help" from a far end at `format` (115200 baud), and what it reads back.
  Heard Ask(const char* format) {
    s_->GetBoard().Uart1Peer().SetLine(115200, *board::ParseSerialFormat(format));
    heard_.clear();
    s_->GetBoard().Uart1Peer().Send("help\n");
    EXPECT_TRUE(s_->RunFor(Millis(50))) << s_->StopReason();
    Heard h;
    for (size_t i = 0; i < heard_.size(); i++) {
      h.text += static_cast<char>(heard_[i].c.data);
      h.errors += heard_[i].c.parity_error || heard_[i].c.framing_error;
      const SimTime gap = i ? heard_[i].at - heard_[i - 1].at : 0;
      if (i && (h.min_gap == 0 || gap < h.min_gap)) h.min_gap = gap;
    }
    return h;
  }
  std::unique_ptr<board::Session> s_;
  struct At {
    SimTime at;
    board::SerialChar c;
  };
  std::vector<At> heard_;
};

TEST_P(UartFormat, TheFarEndSeesTheConfirmedFormat) {
  const FormatCase& c = GetParam();
  Tap(Button::kDown);
  Tap(Button::kSelect);  // "Настр.UART"
  Tap(Button::kDown, c.row);
  Tap(Button::kSelect);
  Tap(Button::kDown, c.downs);
  Tap(Button::kSelect);
  EXPECT_TRUE(test::RowShows(s_->GetBoard().GetLcd(), c.row, c.shown))
      << "row " << c.row << " shows \"" << test::Font().Decode(s_->GetBoard().GetLcd(), c.row) << "\"";

  const Heard right = Ask(c.format);
  EXPECT_EQ(right.text, "session is not exists!\r\n>") << c.format;
  EXPECT_EQ(right.errors, 0) << c.format;
  // Characters leave back to back: one frame apart, within half a bit.
  const double bits = Bits(right.min_gap);
  const unsigned frame = board::ParseSerialFormat(c.format)->FrameBits();
  EXPECT_GT(bits, frame - 0.05) << c.format;
  EXPECT_LT(bits, frame + 0.5) << c.format;

  const Heard off = Ask(c.off);
  const unsigned off_frame = board::ParseSerialFormat(c.off)->FrameBits();
  const bool garbled = off.text != right.text || off.errors > 0;
  const bool spacing_differs = Bits(off.min_gap) < off_frame - 0.05 || Bits(off.min_gap) >= off_frame + 0.5;
  EXPECT_TRUE(garbled || spacing_differs) << "a far end at " << c.off << " cannot tell it from " << c.format;
}

INSTANTIATE_TEST_SUITE_P(
    Settings, UartFormat,
    ::testing::Values(FormatCase{"seven data bits", 1, 3, "2>Биты данных: 7", "7N1", "8N1"},
                      FormatCase{"even parity", 2, 1, "3>Четность: чет", "8E1", "8O1"},
                      FormatCase{"odd parity", 2, 2, "3>Четность: нечет", "8O1", "8E1"},
                      FormatCase{"parity bit always 0", 2, 3, "3>Четность: 0", "8S1", "8M1"},
                      FormatCase{"parity bit always 1", 2, 4, "3>Четность: 1", "8M1", "8S1"},
                      FormatCase{"two stop bits", 3, 1, "4>Стоп бит: 2", "8N2", "8N1"}));

}  // namespace
