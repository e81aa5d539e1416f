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

// Every builder of an expected action starts here: the kind is set, the other fields keep
// KeyAction's defaults, and the builder then fills in what its kind carries. The decoding cases
// compare whole lists of actions with ==, so a field that a kind leaves alone is expected at its
// default.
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
// Negative is what "[" and "-" decode to; "]", "+" and "=" give +1.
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
// A run of printable characters is expected as one action, not one per character: "Hi 1" typed in
// one read is a single Text("Hi 1").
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
// The step length in milliseconds travels in detents, the same field Turn uses: "." expects 1, "s"
// 100 and "S" 1000, while pause and speed leave it 0.
KeyAction Run(const std::string& what, int ms = 0) {
  KeyAction a = Make(Kind::kRun);
  a.text = what;
  a.detents = ms;
  return a;
}
// These tails are compared word for word with the decoder's message, so a key added to a mode
// changes the text here too.
const std::string kButtonsAccept = "; buttons mode accepts: arrows, Enter, Backspace, [ ] - + =, Tab, p . s S f, q, Ctrl-C";
const std::string kTypingAccept =
    "; PS/2 keyboard mode accepts: printable ASCII, Enter, Esc, Backspace, arrows, Delete, Tab, Ctrl-C";
const std::string kMouseAccept = "; PS/2 mouse mode accepts: arrows, Space, l, r, m, Tab, Ctrl-C";
// The arrows move by 8 a key, with dy positive for up: Up is Mouse(0, 8). A click has no movement
// and names its button by letter; click 0 is movement alone.
KeyAction Mouse(int dx, int dy, char click = 0) {
  KeyAction a = Make(Kind::kMouse);
  a.dx = dx;
  a.dy = dy;
  a.click = click;
  return a;
}
// The name goes in as given, so a printable character brings its own quotes: NotMapped("\"x\"")
// reads key "x" is not mapped, while NotMapped("Esc") has none.
KeyAction NotMapped(const std::string& name, const std::string& accept = kButtonsAccept) {
  KeyAction a = Make(Kind::kUnmapped);
  a.text = "key " + name + " is not mapped" + accept;
  return a;
}

// A click of 0 is printed as "-", since writing the char itself would put a NUL byte into the
// failure message.
std::string Describe(const KeyAction& a) {
  std::ostringstream s;
  s << "{kind " << static_cast<int>(a.kind) << " button " << static_cast<int>(a.button) << " detents " << a.detents
    << " text \"" << a.text << "\" mode " << static_cast<int>(a.mode) << " mouse " << a.dx << "," << a.dy << ","
    << (a.click ? a.click : '-') << "}";
  return s.str();
}
std::string Describe(const std::vector<KeyAction>& v) {
  std::string s;
  for (const KeyAction& a : v) s += Describe(a) + " ";
  return s;
}

// Each chunk stands for one read from the terminal, so where a case splits its bytes is part of
// what it tests.
struct DecodeCase {
  const char* what;
  std::vector<std::string> chunks;  // each one Feed; then one Flush
  std::vector<KeyAction> actions;
  bool mouse = false;  // the PS/2 socket holds the mouse
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DecodeCase; without it a failing case is printed as raw bytes instead of its name.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.what; }

class TermKeyDecoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(TermKeyDecoding, GivesTheInputsAUserMeant) {
  board::TermKeyDecoder d;
  // Set before the first chunk because Tab chooses between keyboard and mouse mode by it.
  d.SetPs2Mouse(GetParam().mouse);
  std::vector<KeyAction> got;
  for (const std::string& chunk : GetParam().chunks)
    for (KeyAction& a : d.Feed(chunk)) got.push_back(a);
  // A trailing Esc or half a sequence comes out only here, when no more bytes will follow:
  // {"\x1b"} gives nothing from Feed and "Esc is not mapped" from Flush.
  for (KeyAction& a : d.Flush()) got.push_back(a);
  EXPECT_EQ(got, GetParam().actions) << "got      " << Describe(got) << "\nexpected " << Describe(GetParam().actions);
  EXPECT_FALSE(d.Holding());
}

// CR and LF count separately, so "\r\n" is two Selects. An Esc at the end of a chunk is settled by
// the next byte: "[" continues a sequence, while the Tab in "\tq" makes it a plain Esc. When
// adding cases, mind that a hex escape swallows each hex digit after it: "\x1b[A" ends at the
// bracket, but "\x1bA" would be one escape.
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
                    NotMapped("Ctrl-A", kTypingAccept)}},
        DecodeCase{"Tab to the mouse: arrows move it, Space l r m click, Tab back",
                   {"\t\x1b[A\x1b[B\x1b[C\x1b[D lrm\r\x1b", "\tq"},
                   {Mode(KeyMode::kMouse), Mouse(0, 8), Mouse(0, -8), Mouse(8, 0), Mouse(-8, 0), Mouse(0, 0, 'l'),
                    Mouse(0, 0, 'l'), Mouse(0, 0, 'r'), Mouse(0, 0, 'm'), NotMapped("Ctrl-M", kMouseAccept),
                    NotMapped("Esc", kMouseAccept), Mode(KeyMode::kButtons), Quit()},
                   true}));

// No Flush is called here: the first two reads give no action, and the third completes Esc, "[",
// "D" into a single Left.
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
  // rfind with position 0 can match only at the start, so a result of 0 means the help begins with
  // this text.
  EXPECT_EQ(d.Help().rfind("[buttons] ", 0), 0u) << d.Help();
  EXPECT_NE(d.Help().find("Tab: PS/2 keyboard"), std::string::npos);
  d.Feed("\t");
  EXPECT_EQ(d.Mode(), KeyMode::kTyping);
  EXPECT_EQ(d.Help().rfind("[PS/2 keyboard] ", 0), 0u) << d.Help();
  EXPECT_NE(d.Help().find("Tab: buttons"), std::string::npos);
  d.Feed("\t");
  // Told after the second Tab has led back to buttons mode, so the help checked next is the
  // buttons one, now offering the mouse where it offered the keyboard before.
  d.SetPs2Mouse(true);
  EXPECT_NE(d.Help().find("Tab: PS/2 mouse"), std::string::npos) << d.Help();
  d.Feed("\t");
  EXPECT_EQ(d.Help().rfind("[PS/2 mouse] arrows: move  Space or l: left click", 0), 0u) << d.Help();
}

// ---- on the running program ---------------------------------------------------------

bool Shows(board::Session& s, int row, const std::string& utf8) {
  return test::RowShows(s.GetBoard().GetLcd(), row, utf8);
}

// ASSERT_ macros return void and cannot be used in a function with a result, so a failure is only
// recorded here and a null session comes back; each test asserts on it before using it.
std::unique_ptr<board::Session> Start(const std::string& ps2 = "keyboard", const std::string& program = "boardcheck") {
  board::SessionOptions options;
  options.program_dir = BOARD_BIN_DIR;
  options.program = program;
  options.strict = true;
  options.ps2 = ps2;
  std::string error;
  auto session = board::Session::Create(options, error);
  EXPECT_TRUE(session) << error;
  return session;
}

// Bytes as a terminal sends them, decoded and given to the board.
std::string Give(board::TermKeyDecoder& d, board::KeyPlayer& p, const std::string& bytes) {
  // The last non-empty line wins, so "" means that no action had anything to report. The decoder
  // is never flushed here, so an Esc given alone stays held in it until the next call. Board time
  // is moved by the tests themselves, with RunFor.
  std::string status;
  for (const KeyAction& a : d.Feed(bytes)) {
    const std::string line = p.Apply(a);
    if (!line.empty()) status = line;
  }
  return status;
}

TEST(TermKeysOnBoardcheck, EachKeyIsOnePressAndAutoRepeatHoldsIt) {
  auto s = Start();
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->RunFor(board::Millis(5000))) << s->StopReason();
  ASSERT_TRUE(Shows(*s, 0, "1>Ввод времени"));
  board::TermKeyDecoder d;
  board::KeyPlayer p(s->GetBoard());

  EXPECT_EQ(Give(d, p, "\x1b[B"), "");
  ASSERT_TRUE(s->RunFor(board::Millis(400)));
  EXPECT_TRUE(Shows(*s, 0, "1 Ввод времени"));
  EXPECT_TRUE(Shows(*s, 1, "2>Настр.UART"));

  // A held key: the terminal repeats it every 40 ms for a second; the
  // button stays down all along, one press (the menu does not repeat).
  ASSERT_TRUE(s->RunFor(board::Millis(800)));  // the press and its release gap
  // 25 repeats of 40 ms make the one-second hold. The button is checked from the second repeat on,
  // 80 ms in, and has to be down each time.
  for (int i = 0; i < 25; i++) {
    EXPECT_EQ(Give(d, p, "\x1b[B"), "");
    ASSERT_TRUE(s->RunFor(board::Millis(40)));
    if (i > 0) {
      EXPECT_TRUE(s->GetBoard().GetButtons().Held(Button::kDown)) << "repeat " << i;
    }
  }
  // Once the repeats stop the button has to come up by itself, as a terminal sends nothing on
  // release. The marker has moved one line, from 2 to 3, for all 25 repeats.
  ASSERT_TRUE(s->RunFor(board::Millis(1000)));
  EXPECT_FALSE(s->GetBoard().GetButtons().Held(Button::kDown));
  EXPECT_TRUE(Shows(*s, 2, "3>Настр.Ethernet"));

  // Two keys in one read, as a fast typist sends them: each is a press of its own.
  EXPECT_EQ(Give(d, p, "\x1b[B\x1b[A\x1b[B"), "");
  // Three presses of 1.2 s each take 3.6 s to play out; from item 3 the marker goes to 4, back to
  // 3 and to 4 again.
  ASSERT_TRUE(s->RunFor(board::Millis(3600)));
  EXPECT_TRUE(Shows(*s, 3, "4>PS/2"));

  // Up, split over two reads.
  EXPECT_EQ(Give(d, p, "\x1b"), "");
  // The Esc of the previous call is still held in the decoder, so these two bytes complete the Up.
  EXPECT_EQ(Give(d, p, "[A"), "");
  ASSERT_TRUE(s->RunFor(board::Millis(1200)));
  EXPECT_TRUE(Shows(*s, 2, "3>Настр.Ethernet"));

  EXPECT_EQ(Give(d, p, "x"), "key \"x\" is not mapped" + kButtonsAccept);
  ASSERT_TRUE(s->RunFor(board::Millis(400)));
  EXPECT_TRUE(Shows(*s, 2, "3>Настр.Ethernet")) << "an unmapped key changes nothing";
}

// Keys a second apart queue behind 1.2 s presses: one that comes while the
// queued press before it is down is a press of its own, not the terminal's repeat.
TEST(TermKeysOnBoardcheck, AQueuedKeyASecondLaterIsAPressOfItsOwn) {
  auto s = Start();
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->RunFor(board::Millis(5000))) << s->StopReason();
  board::TermKeyDecoder d;
  board::KeyPlayer p(s->GetBoard());
  EXPECT_EQ(Give(d, p, "\x1b[B"), "");
  ASSERT_TRUE(s->RunFor(board::Millis(1000)));
  EXPECT_EQ(Give(d, p, "\x1b[B"), "");  // pressed from 1.2 s to 1.8 s
  // Brings the time to 1.7 s, 0.1 s before the second press is released. The third key has to
  // arrive while the button is down, which the next line makes sure of; otherwise the case would
  // not be tested.
  ASSERT_TRUE(s->RunFor(board::Millis(700)));
  ASSERT_TRUE(s->GetBoard().GetButtons().Held(Button::kDown));
  EXPECT_EQ(Give(d, p, "\x1b[B"), "");
  // The third press waits for its turn at 2.4 s and is over, gap included, at 3.6 s; this runs to
  // 4.7 s, and three single steps lead from item 1 to item 4.
  ASSERT_TRUE(s->RunFor(board::Millis(3000)));
  EXPECT_TRUE(Shows(*s, 3, "4>PS/2")) << "three presses";
}

// The function board's menu: its main loop takes up to 310 ms a pass while the
// readouts and the sampler run, so a key (press and release) takes 1.2 s.
TEST(TermKeysOnBoardcheck, OneKeyMovesTheBoardFunctionsMenuWhileTheSamplerRuns) {
  auto s = Start("keyboard", "boardcheck-func");
  ASSERT_TRUE(s);
  board::TermKeyDecoder d;
  board::KeyPlayer p(s->GetBoard());
  ASSERT_TRUE(s->RunFor(board::Seconds(12))) << s->StopReason();
  ASSERT_TRUE(Shows(*s, 0, "1>KVR-BRAVIK-FUNC"));
  Give(d, p, "\r");
  ASSERT_TRUE(s->RunFor(board::Seconds(1)));
  // One key for each 1.2 s, checked after each: DOWN number n has to leave the marker on row n,
  // which shows item n + 1. A step lost or doubled fails in the pass where it happens.
  for (int row = 1; row <= 5; row++) {
    Give(d, p, "\x1b[B");
    ASSERT_TRUE(s->RunFor(board::Millis(1200)));
    EXPECT_TRUE(test::Font().RowHas(s->GetBoard().GetLcd(), row, std::to_string(row + 1) + ">")) << "after DOWN " << row;
  }
  EXPECT_TRUE(Shows(*s, 5, "6>MicroSD карта"));
  // DEL is Left in buttons mode and leads back to the line that Enter was pressed on.
  Give(d, p, "\x7f");
  ASSERT_TRUE(s->RunFor(board::Seconds(1)));
  EXPECT_TRUE(Shows(*s, 0, "1>KVR-BRAVIK-FUNC"));
}

// There is no RunFor between the two calls, so nothing queued has played out when the fourth key
// comes. The menu is not looked at, so no wait for start-up is needed either.
TEST(TermKeysOnBoardcheck, KeysBeyondThreeSecondsOfQueuedPressesAreDroppedWithALine) {
  auto s = Start();
  ASSERT_TRUE(s);
  board::TermKeyDecoder d;
  board::KeyPlayer p(s->GetBoard());
  // Each press and the release after it take 1.2 s: the third waits 2.4 s, the fourth would wait 3.6 s.
  EXPECT_EQ(Give(d, p, "\x1b[B\x1b[A\x1b[B"), "");
  EXPECT_EQ(Give(d, p, "\x1b[A"), "key dropped: the presses before it take 3 s to play out");
}

TEST(TermKeysOnBoardcheck, TypingModeMovesTheMarkerWithThePs2Keyboard) {
  auto s = Start();
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->RunFor(board::Millis(5000))) << s->StopReason();
  board::TermKeyDecoder d;
  board::KeyPlayer p(s->GetBoard());
  // After the Tab the arrow goes out as the keyboard's DOWN key instead of the board's button. The
  // empty result also shows that the change of mode reports nothing.
  EXPECT_EQ(Give(d, p, "\t\x1b[B"), "");
  ASSERT_TRUE(s->RunFor(board::Millis(400)));
  EXPECT_TRUE(Shows(*s, 1, "2>Настр.UART"));
}

TEST(TermKeysOnBoardcheck, TypingWithoutAKeyboardSaysWhatToDo) {
  auto s = Start("mouse");
  ASSERT_TRUE(s);
  board::TermKeyDecoder d;
  board::KeyPlayer p(s->GetBoard());
  // The decoder was not told of the mouse, so Tab still leads to typing mode and the letter
  // reaches the player, which is what refuses it.
  EXPECT_EQ(Give(d, p, "\ta"), "the PS/2 socket holds a mouse; start with --ps2 keyboard");
}

TEST(LcdTermViewFooter, IsDrawnUnderThePictureEachLineClearedToTheEnd) {
  auto s = Start();
  ASSERT_TRUE(s);
  std::ostringstream out;
  {
    board::LcdTermView view(s->GetBoard(), out);
    // The newline makes two footer lines, and each has to be cleared on its own.
    view.SetFooter("[buttons] help\nkey \"x\" is not mapped");
    view.Final();
  }
  const std::string text = out.str();
  // ESC[H moves the cursor home, so the last one begins the last picture drawn; earlier output is
  // left out of the check.
  const std::string last = text.substr(text.rfind("\x1b[H"));
  // ESC[K clears to the end of the line and ESC[J all below the cursor, so a shorter or smaller
  // footer leaves nothing of the one before it on the screen.
  EXPECT_NE(last.find("\x1b[K\n[buttons] help\x1b[K\nkey \"x\" is not mapped\x1b[K\n\x1b[J"), std::string::npos)
      << last;
}

}  // namespace
