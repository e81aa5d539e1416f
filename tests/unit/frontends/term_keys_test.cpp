// Keys of the live LCD view: what each byte sequence from a terminal becomes,
// and the menu of boardcheck answering to decoded keys.
#include "boardsim/term_keys.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "boardsim/cp1251.h"
#include "boardsim/lcd_text.h"
#include "boardsim/lcd_view.h"
#include "boardsim/session.h"
#include "mt12864j_font.h"
#include "screen_text.h"

namespace {


using board::Button;
using board::KeyAction;
using board::KeyMode;
using Kind = KeyAction::Kind;

KeyAction Make(Kind kind) {
  KeyAction a;
  a.kind = kind;
  return a;
}
KeyAction Btn(Button b) {
  KeyAction a = Make(Kind::kButton);
  a.button = b;
  return a;
}
KeyAction Turn(int d) {
  KeyAction a = Make(Kind::kTurn);
  a.detents = d;
  return a;
}
KeyAction Key(const char* name) {
  KeyAction a = Make(Kind::kKey);
  a.text = name;
  return a;
}
KeyAction Text(const char* text) {
  KeyAction a = Make(Kind::kText);
  a.text = text;
  return a;
}
KeyAction Mode(KeyMode m) {
  KeyAction a = Make(Kind::kMode);
  a.mode = m;
  return a;
}
KeyAction Quit() { return Make(Kind::kQuit); }
KeyAction Run(const std::string& what, int ms = 0) {
  KeyAction a = Make(Kind::kRun);
  a.text = what;
  a.detents = ms;
  return a;
}
const std::string kButtonsAccept = "; buttons mode accepts: arrows, Enter, Backspace, [ ] - + =, Tab, p . s S f, q, Ctrl-C";
const std::string kTypingAccept =
    "; PS/2 typing mode accepts: printable ASCII, Enter, Esc, Backspace, arrows, Delete, Tab, Ctrl-C";
KeyAction NotMapped(const std::string& name, const std::string& accept = kButtonsAccept) {
  KeyAction a = Make(Kind::kUnmapped);
  a.text = "key " + name + " is not mapped" + accept;
  return a;
}

std::string Describe(const KeyAction& a) {
  std::ostringstream s;
  s << "{kind " << static_cast<int>(a.kind) << " button " << static_cast<int>(a.button) << " detents " << a.detents
    << " text \"" << a.text << "\" mode " << static_cast<int>(a.mode) << "}";
  return s.str();
}
std::string Describe(const std::vector<KeyAction>& v) {
  std::string s;
  for (const KeyAction& a : v) s += Describe(a) + " ";
  return s;
}

struct DecodeCase {
  const char* what;
  std::vector<std::string> chunks;  // each one Feed; then one Flush
  std::vector<KeyAction> actions;
};
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.what; }

class TermKeyDecoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(TermKeyDecoding, GivesTheInputsAUserMeant) {
  board::TermKeyDecoder d;
  std::vector<KeyAction> got;
  for (const std::string& chunk : GetParam().chunks)
    for (KeyAction& a : d.Feed(chunk)) got.push_back(a);
  for (KeyAction& a : d.Flush()) got.push_back(a);
  EXPECT_EQ(got, GetParam().actions) << "got      " << Describe(got) << "\nexpected " << Describe(GetParam().actions);
  EXPECT_FALSE(d.Holding());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TermKeyDecoding,
    ::testing::Values(
        DecodeCase{"arrows", {"\x1b[A\x1b[B\x1b[C\x1b[D"},
                   {Btn(Button::kUp), Btn(Button::kDown), Btn(Button::kRight), Btn(Button::kLeft)}},
        DecodeCase{"arrows in application mode", {"\x1bOA\x1bOB"}, {Btn(Button::kUp), Btn(Button::kDown)}},
        DecodeCase{"Enter as CR or LF, Backspace as DEL or BS",
                   {"\r\n\x7f\b"},
                   {Btn(Button::kSelect), Btn(Button::kSelect), Btn(Button::kLeft), Btn(Button::kLeft)}},
        DecodeCase{"encoder", {"[]-+="}, {Turn(-1), Turn(1), Turn(-1), Turn(1), Turn(1)}},
        DecodeCase{"q quits", {"q"}, {Quit()}},
        DecodeCase{"run control: pause, steps, speed", {"p.sSf"},
                   {Run("pause"), Run("step", 1), Run("step", 100), Run("step", 1000), Run("speed")}},
        DecodeCase{"typing mode: run-control letters are letters", {"\tp.s"}, {Mode(KeyMode::kTyping), Text("p.s")}},
        DecodeCase{"Ctrl-C quits", {"\x03"}, {Quit()}},
        DecodeCase{"an arrow split over three reads", {"\x1b", "[", "B"}, {Btn(Button::kDown)}},
        DecodeCase{"an arrow split after its first byte", {"\x1b", "[B\x1b[A"}, {Btn(Button::kDown), Btn(Button::kUp)}},
        DecodeCase{"a lone Esc in buttons mode", {"\x1b"}, {NotMapped("Esc")}},
        DecodeCase{"Esc then a key", {"\x1bq"}, {NotMapped("Esc"), Quit()}},
        DecodeCase{"unknown letter", {"x"}, {NotMapped("\"x\"")}},
        DecodeCase{"Space and control keys", {" \x01"}, {NotMapped("Space"), NotMapped("Ctrl-A")}},
        DecodeCase{"function key", {"\x1b[15~"}, {NotMapped("Esc[15~")}},
        DecodeCase{"ctrl-arrow", {"\x1b[1;5A"}, {NotMapped("Esc[1;5A")}},
        DecodeCase{"a non-ASCII character, split", {"\xd0", "\xb6"}, {NotMapped("\"\xd0\xb6\"")}},
        DecodeCase{"a sequence cut short at the end", {"\x1b["}, {NotMapped("Esc[")}},
        DecodeCase{"Tab to typing: text, keys; Tab back",
                   {"\tHi 1\r\x7f\x1b[A\x1b[3~", "\x1b", "\tq"},
                   {Mode(KeyMode::kTyping), Text("Hi 1"), Key("ENTER"), Key("BACKSPACE"), Key("UP"), Key("DELETE"),
                    Key("ESC"), Mode(KeyMode::kButtons), Quit()}},
        DecodeCase{"typing mode: q is a letter, Ctrl-C still quits",
                   {"\tq[", "\x03"},
                   {Mode(KeyMode::kTyping), Text("q["), Quit()}},
        DecodeCase{"typing mode: what no PS/2 key types",
                   {"\t\xd0\xb6\x01"},
                   {Mode(KeyMode::kTyping), NotMapped("\"\xd0\xb6\"", kTypingAccept),
                    NotMapped("Ctrl-A", kTypingAccept)}}));

TEST(TermKeyDecoder, HoldsAnIncompleteSequenceUntilTheRestOrAFlush) {
  board::TermKeyDecoder d;
  EXPECT_TRUE(d.Feed("\x1b").empty());
  EXPECT_TRUE(d.Holding());
  EXPECT_TRUE(d.Feed("[").empty());
  EXPECT_EQ(d.Feed("D"), std::vector<KeyAction>{Btn(Button::kLeft)});
  EXPECT_FALSE(d.Holding());
}

TEST(TermKeyDecoder, HelpNamesTheMode) {
  board::TermKeyDecoder d;
  EXPECT_EQ(d.Help().rfind("[buttons] ", 0), 0u) << d.Help();
  EXPECT_NE(d.Help().find("Tab: PS/2 typing"), std::string::npos);
  d.Feed("\t");
  EXPECT_EQ(d.Mode(), KeyMode::kTyping);
  EXPECT_EQ(d.Help().rfind("[PS/2 typing] ", 0), 0u) << d.Help();
  EXPECT_NE(d.Help().find("Tab: buttons"), std::string::npos);
}

// ---- on the running program ---------------------------------------------------------

bool Shows(board::Session& s, int row, const std::string& utf8) {
  return test::RowShows(s.GetBoard().GetLcd(), row, utf8);
}

std::unique_ptr<board::Session> Start(const std::string& ps2 = "keyboard") {
  board::SessionOptions options;
  options.program_dir = BOARD_BIN_DIR;
  options.strict = true;
  options.ps2 = ps2;
  std::string error;
  auto session = board::Session::Create(options, error);
  EXPECT_TRUE(session) << error;
  return session;
}

// Bytes as a terminal sends them, decoded and given to the board.
std::string Give(board::TermKeyDecoder& d, board::KeyPlayer& p, const std::string& bytes) {
  std::string status;
  for (const KeyAction& a : d.Feed(bytes)) {
    const std::string line = p.Apply(a);
    if (!line.empty()) status = line;
  }
  return status;
}

TEST(TermKeysOnBoardcheck, ArrowsMoveTheMenuMarkerAndRepeatsAreEachAPress) {
  auto s = Start();
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->RunFor(board::Millis(5000))) << s->StopReason();
  ASSERT_TRUE(Shows(*s, 0, "1>Ввод времени"));
  board::TermKeyDecoder d;
  board::KeyPlayer p(s->GetBoard());

  EXPECT_EQ(Give(d, p, "\x1b[B"), "");
  ASSERT_TRUE(s->RunFor(board::Millis(400)));
  EXPECT_TRUE(Shows(*s, 0, "1 Ввод времени"));
  EXPECT_TRUE(Shows(*s, 1, "2>Hacтp.UART"));

  // Three downs in one read, as a held key repeats: the marker goes three rows on.
  EXPECT_EQ(Give(d, p, "\x1b[B\x1b[B\x1b[B"), "");
  ASSERT_TRUE(s->RunFor(board::Millis(1500)));
  EXPECT_TRUE(Shows(*s, 1, "2 Hacтp.UART"));
  EXPECT_TRUE(Shows(*s, 4, "5>Энкодер"));

  // Up, split over two reads.
  EXPECT_EQ(Give(d, p, "\x1b"), "");
  EXPECT_EQ(Give(d, p, "[A"), "");
  ASSERT_TRUE(s->RunFor(board::Millis(400)));
  EXPECT_TRUE(Shows(*s, 3, "4>PS/2"));
  EXPECT_TRUE(Shows(*s, 4, "5 Энкодер"));

  EXPECT_EQ(Give(d, p, "x"), "key \"x\" is not mapped" + kButtonsAccept);
  ASSERT_TRUE(s->RunFor(board::Millis(400)));
  EXPECT_TRUE(Shows(*s, 3, "4>PS/2")) << "an unmapped key changes nothing";
}

TEST(TermKeysOnBoardcheck, TypingModeMovesTheMarkerWithThePs2Keyboard) {
  auto s = Start();
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->RunFor(board::Millis(5000))) << s->StopReason();
  board::TermKeyDecoder d;
  board::KeyPlayer p(s->GetBoard());
  EXPECT_EQ(Give(d, p, "\t\x1b[B"), "");
  ASSERT_TRUE(s->RunFor(board::Millis(400)));
  EXPECT_TRUE(Shows(*s, 1, "2>Hacтp.UART"));
}

TEST(TermKeysOnBoardcheck, TypingWithoutAKeyboardSaysWhatToDo) {
  auto s = Start("mouse");
  ASSERT_TRUE(s);
  board::TermKeyDecoder d;
  board::KeyPlayer p(s->GetBoard());
  EXPECT_EQ(Give(d, p, "\ta"), "the PS/2 socket holds a mouse; start with --ps2 keyboard");
}

TEST(LcdTermViewFooter, IsDrawnUnderThePictureEachLineClearedToTheEnd) {
  auto s = Start();
  ASSERT_TRUE(s);
  std::ostringstream out;
  {
    board::LcdTermView view(s->GetBoard(), out);
    view.SetFooter("[buttons] help\nkey \"x\" is not mapped");
    view.Final();
  }
  const std::string text = out.str();
  const std::string last = text.substr(text.rfind("\x1b[H"));
  EXPECT_NE(last.find(", backlight off\x1b[K\n[buttons] help\x1b[K\nkey \"x\" is not mapped\x1b[K\n"),
            std::string::npos);
}

}  // namespace
