// The console against the board's models: test windows built from element
// tables, driven by the button, keyboard, encoder and mouse models; what the
// LCD shows and which events the window gets.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "boardsim/lcd_text.h"
#include "button.h"
#include "buzzer.h"
#include "clk.h"
#include "console.h"
#include "disp.h"
#include "encoder.h"
#include "input_harness.h"
#include "itmr.h"
#include "keyboard.h"
#include "mouse.h"
#include "mt12864j_font.h"
#include "rtc.h"
#include "screen_text.h"

namespace {

using test::Font;

using board::Button;
using board::Millis;

// ---- the test window ------------------------------------------------------

struct Event {
  uint32_t pass;  // console_Work pass it came in
  uint32_t code;
  uint32_t data;
  bool operator==(const Event&) const = default;
};
void PrintTo(const Event& e, std::ostream* os) { *os << "{pass " << e.pass << ", code " << e.code << ", data " << e.data << "}"; }

// What the test window does; the console calls a plain function, so the
// window's routine reaches the test through this.
struct WindowSide {
  std::vector<Event> events;  // every event but WE_CYCLE
  uint32_t pass = 0;
  std::set<uint32_t> handled;                             // codes the routine returns true for
  std::function<void(uint32_t code, uint32_t data)> act;  // more behaviour, if any
};
WindowSide* side = nullptr;

bool TestWndProc(uint32_t code, uint32_t data) {
  if (code != WE_CYCLE) side->events.push_back({side->pass, code, data});
  if (side->act) side->act(code, data);
  return side->handled.count(code) != 0;
}

TWndElem Elem(uint32_t type, int32_t x, int32_t y, uint16_t attr, const char* text, void* data = nullptr) {
  return TWndElem{type, x, y, attr, text, data, 0};
}

// A window over a copy of `elems` (terminator added), fresh for every test.
struct TestWnd {
  std::vector<TWndElem> elems;
  TWnd wnd{};
  explicit TestWnd(std::vector<TWndElem> e, uint32_t id = 100) : elems(std::move(e)) {
    elems.push_back(Elem(WET_NONE, 0, 0, 0, nullptr));
    wnd = TWnd{id, elems.data(), TestWndProc, 0, 0, 0, false, nullptr};
  }
  TestWnd() { wnd = TWnd{100, nullptr, TestWndProc, 0, 0, 0, false, nullptr}; }
};

// ---- runs -----------------------------------------------------------------

struct Step {
  uint32_t at_ms;  // after the window opened
  std::function<void(board::Board&)> act;
  std::string what;  // for the message when the run ends before the step
};

// Steps run in their order, each once its time has come; a step the run
// does not reach before `until_ms` fails the test.
struct ConsoleRun {
  std::vector<Step> steps;
  uint32_t until_ms = 0;
  std::function<void()> before_open;  // in the program, after the drivers are up
  TWnd* wnd = nullptr;                // null: no window at all

  // Runs the drivers, the console and the buzzer as the main loop does.
  void Go(WindowSide& s) {
    for (size_t i = 1; i < steps.size(); i++)
      EXPECT_GE(steps[i].at_ms, steps[i - 1].at_ms) << "step " << i << " (" << steps[i].what
                                                    << ") is timed before the step ahead of it";
    side = &s;
    size_t next = 0;
    test::ModuleHarness h(
        [&](board::Board& b) {
          test::StartConsole();
          if (before_open) before_open();
          if (wnd) console_OpenWnd(wnd);
          const uint32_t t0 = itmr_GetTick();
          while (itmr_GetTick() - t0 < until_ms) {
            while (next < steps.size() && itmr_GetTick() - t0 >= steps[next].at_ms) steps[next++].act(b);
            s.pass++;
            console_Work();
            buzzer_Work();
          }
        },
        {}, test::InputVectors());
    ASSERT_TRUE(h.RunToEnd());
    for (size_t i = next; i < steps.size(); i++)
      ADD_FAILURE() << "step " << i << " (" << steps[i].what << " at " << steps[i].at_ms
                    << " ms) never ran: the run ended at " << until_ms << " ms";
  }
};

// Steps.
Step Key(uint32_t at, const char* name) {
  return {at, [name](board::Board& b) { b.GetKeyboard().Stroke(*board::Ps2Keyboard::Find(name)); },
          std::string("key ") + name};
}
Step Type(uint32_t at, const char* text) {
  return {at, [text](board::Board& b) { b.GetKeyboard().Type(text); }, std::string("typing \"") + text + "\""};
}
Step Tap(uint32_t at, Button button, uint32_t hold_ms = 150) {
  return {at, [button, hold_ms](board::Board& b) { b.GetButtons().Tap(button, Millis(hold_ms)); },
          "button tap of " + std::to_string(hold_ms) + " ms"};
}
// Row `row` shows `text` (ASCII) from column 0 and blanks after it; glyphs
// that look alike (0 and O) are alike, as they are to a person.
Step Shows(uint32_t at, int row, std::string text) {
  return {at, [at, row, text](board::Board& b) {
            const board::LcdText font = Font();
            EXPECT_TRUE(font.RowIs(b.GetLcd(), row, text))
                << "row " << row << " at " << at << " ms shows \"" << font.Decode(b.GetLcd(), row) << "\", not \""
                << text << "\"";
          },
          "check that row " + std::to_string(row) + " shows \"" + text + "\""};
}

// Events of the given codes, in order.
std::vector<Event> Only(const std::vector<Event>& all, std::set<uint32_t> codes) {
  std::vector<Event> v;
  for (const Event& e : all)
    if (codes.count(e.code)) v.push_back(e);
  return v;
}
std::vector<uint32_t> Data(const std::vector<Event>& all, uint32_t code) {
  std::vector<uint32_t> v;
  for (const Event& e : all)
    if (e.code == code) v.push_back(e.data);
  return v;
}

// ---- numbering, drawing, scrolling ------------------------------------------

// Three numbered elements a row; static ones get no number and do not advance it.
TEST(ConsoleDrawing, NumbersSelectableElements1To9Then0) {
  std::vector<TWndElem> e;
  const char* labels[] = {"e1", "e2", "e3", "e4", "e5", "e6", "e7", "e8", "e9", "e10", "e11", "e12"};
  for (int i = 0; i < 12; i++) {
    e.push_back(Elem(WET_BUTTON, 7 * (i % 3), i / 3, 0, labels[i]));
    if (i == 2) e.push_back(Elem(WET_STATIC, 0, 5, 0, "static one"));
    if (i == 8) e.push_back(Elem(WET_STATIC, 2, 6, 0, "static two"));
  }
  TestWnd w(e);
  WindowSide s;
  ConsoleRun r{{Shows(50, 0, "1>e1   2 e2   3 e3"), Shows(50, 1, "4 e4   5 e5   6 e6"), Shows(50, 2, "7 e7   8 e8   9 e9"),
         Shows(50, 3, "0 e10  1 e11  2 e12"), Shows(50, 4, ""), Shows(50, 5, "static one"), Shows(50, 6, "  static two")},
        100, nullptr, &w.wnd};
  r.Go(s);
  EXPECT_EQ(Only(s.events, {WE_SET_CONTEXT, WE_DRAW}),
            (std::vector<Event>{{0, WE_SET_CONTEXT, 0}, {0, WE_DRAW, 0}}));
}

// Twelve buttons on rows 0-11: down to the 8th scrolls by one row, back up to the first scrolls back.
TEST(ConsoleDrawing, TwelveElementWindowScrollsToKeepTheCurrentOneShown) {
  BEGIN_WE_TABLE(Twelve)
    DEFINE_WE(WET_BUTTON, 0, 0, 0, "r0", NULL)
    DEFINE_WE(WET_BUTTON, 0, 1, 0, "r1", NULL)
    DEFINE_WE(WET_BUTTON, 0, 2, 0, "r2", NULL)
    DEFINE_WE(WET_BUTTON, 0, 3, 0, "r3", NULL)
    DEFINE_WE(WET_BUTTON, 0, 4, 0, "r4", NULL)
    DEFINE_WE(WET_BUTTON, 0, 5, 0, "r5", NULL)
    DEFINE_WE(WET_BUTTON, 0, 6, 0, "r6", NULL)
    DEFINE_WE(WET_BUTTON, 0, 7, 0, "r7", NULL)
    DEFINE_WE(WET_BUTTON, 0, 8, 0, "r8", NULL)
    DEFINE_WE(WET_BUTTON, 0, 9, 0, "r9", NULL)
    DEFINE_WE(WET_BUTTON, 0, 10, 0, "r10", NULL)
    DEFINE_WE(WET_BUTTON, 0, 11, 0, "r11", NULL)
  END_WE_TABLE()
  TWnd wnd = {101, Twelve, TestWndProc, 0, 0, 0, false, NULL};
  WindowSide s;
  ConsoleRun r;
  r.wnd = &wnd;
  uint32_t t = 0;
  for (int i = 0; i < 6; i++) r.steps.push_back(Key(t += 200, "DOWN"));
  r.steps.push_back(Shows(t += 150, 0, "1 r0"));
  r.steps.push_back(Shows(t, 6, "7>r6"));
  r.steps.push_back(Key(t += 50, "DOWN"));
  r.steps.push_back(Shows(t += 150, 0, "2 r1"));
  r.steps.push_back(Shows(t, 6, "8>r7"));
  for (int i = 0; i < 4; i++) r.steps.push_back(Key(t += 200, "DOWN"));
  r.steps.push_back(Shows(t += 150, 0, "6 r5"));
  r.steps.push_back(Shows(t, 6, "2>r11"));
  r.steps.push_back(Key(t += 50, "DOWN"));  // the last one: no wrap
  r.steps.push_back(Shows(t += 150, 6, "2>r11"));
  for (int i = 0; i < 11; i++) r.steps.push_back(Key(t += 200, "UP"));
  r.steps.push_back(Shows(t += 150, 0, "1>r0"));
  r.steps.push_back(Shows(t, 6, "7 r6"));
  r.steps.push_back(Key(t += 50, "UP"));  // the first one: no wrap
  r.steps.push_back(Shows(t += 150, 0, "1>r0"));
  r.until_ms = t + 50;
  r.Go(s);
  // Complete drawings at opening, reason 1 at each scroll: down to r7 .. r11 (5), up to r4 .. r0 (5).
  const auto draws = Data(s.events, WE_DRAW);
  ASSERT_EQ(draws.size(), 11u);
  EXPECT_EQ(draws[0], 0u);
  for (size_t i = 1; i < draws.size(); i++) EXPECT_EQ(draws[i], 1u) << "drawing " << i;
}

// A current element that lies below the screen (opening does not scroll):
// moving up to one on screen leaves every other row alone.
TEST(ConsoleDrawing, LeavingAnOffScreenElementWritesNothingOutsideTheWindowArea) {
  TestWnd w({Elem(WET_STATIC, 0, 0, 0, "Title"), Elem(WET_BUTTON, 0, 2, WEA_HIDDEN, "b0"), Elem(WET_BUTTON, 0, 8, 0, "b1")});
  WindowSide s;
  s.act = [](uint32_t code, uint32_t) {
    if (code == WE_SET_CONTEXT) console_ShowWndElem(1, true);  // b1 stays current, off screen
  };
  ConsoleRun r{{Shows(50, 0, "Title"), Shows(50, 2, "1 b0"), Key(100, "UP"), Shows(300, 0, "Title"), Shows(300, 2, "1>b0")},
        350, nullptr, &w.wnd};
  r.Go(s);
}

// ---- hidden, disabled, no number ---------------------------------------------

TEST(ConsoleElements, HiddenAreSkippedDisabledAreCurrentButInert) {
  TestWnd w({Elem(WET_BUTTON, 0, 0, WEA_HIDDEN, "h0"), Elem(WET_BUTTON, 0, 1, 0, "b1"),
             Elem(WET_BUTTON, 0, 2, WEA_DISABLED, "d2"), Elem(WET_STATIC, 0, 3, 0, "static"),
             Elem(WET_BUTTON, 0, 4, WEA_HIDDEN, "h4"), Elem(WET_BUTTON, 0, 5, 0, "b5")});
  WindowSide s;
  ConsoleRun r{{// The first visible selectable element is current; hidden ones keep their numbers.
         Shows(50, 0, ""), Shows(50, 1, "2>b1"), Shows(50, 2, "3 d2"), Shows(50, 3, "static"), Shows(50, 4, ""),
         Shows(50, 5, "5 b5"),
         // Down: the disabled one becomes current with '-'; Enter on it does nothing.
         Key(100, "DOWN"), Shows(300, 1, "2 b1"), Shows(300, 2, "3-d2"), Key(300, "ENTER"),
         // Down skips the static and the hidden one, and stops at the last.
         Key(500, "DOWN"), Shows(700, 2, "3 d2"), Shows(700, 5, "5>b5"), Key(700, "DOWN"), Shows(900, 5, "5>b5"),
         // Up to b1, and no further (h0 is hidden); Enter activates it.
         Key(900, "UP"), Key(1100, "UP"), Key(1300, "UP"), Shows(1500, 1, "2>b1"), Shows(1500, 2, "3 d2"),
         Key(1500, "ENTER")},
        1700, nullptr, &w.wnd};
  r.Go(s);
  EXPECT_EQ(Data(s.events, WE_ELEM_ACT).size(), 1u) << "only b1's activation";
  EXPECT_EQ(Data(s.events, WE_KEYS).size(), 8u) << "every key reaches the window first";
}

TEST(ConsoleElements, OnlyStaticElementsMeanNoCurrentElement) {
  TestWnd w({Elem(WET_STATIC, 0, 0, 0, "one"), Elem(WET_STATIC, 0, 1, 0, "two")});
  WindowSide s;
  ConsoleRun r{{Key(50, "DOWN"), Key(250, "ENTER"), Tap(450, Button::kSelect), Shows(800, 0, "one"), Shows(800, 1, "two")},
        850, nullptr, &w.wnd};
  r.Go(s);
  EXPECT_TRUE(Data(s.events, WE_ELEM_ACT).empty());
}

TEST(ConsoleElements, NoNumMarkStartsTheTextAtTheElementsColumnWithoutMarker) {
  TestWnd w({Elem(WET_BUTTON, 3, 0, WEA_NO_NUM_MARK, "plain"), Elem(WET_BUTTON, 0, 1, 0, "numbered")});
  WindowSide s;
  ConsoleRun r{{Shows(50, 0, "   plain"), Shows(50, 1, "2 numbered"), Key(100, "ENTER"), Key(300, "DOWN"),
         Shows(500, 0, "   plain"), Shows(500, 1, "2>numbered"), Key(500, "UP"), Shows(700, 0, "   plain"),
         Shows(700, 1, "2 numbered")},
        750, nullptr, &w.wnd};
  r.Go(s);
  EXPECT_EQ(Data(s.events, WE_ELEM_ACT).size(), 1u) << "current and activated, though unmarked";
}

// ---- selectors --------------------------------------------------------------------

const char* const kValues[] = {"v0", "v1", "v2", "v3"};

TEST(ConsoleSelector, WrapsBothWaysAndCancelRestoresTheValueEditingBeganWith) {
  TWESelector sel = {kValues, 4, 0, 0};
  TestWnd w({Elem(WET_SELECTOR, 0, 0, 0, "Sel:", &sel)});
  WindowSide s;
  ConsoleRun r{{Shows(50, 0, "1>Sel:v0"), Key(50, "ENTER"), Shows(250, 0, "1*Sel:v0"),
         Key(250, "UP"), Shows(450, 0, "1*Sel:v3"),      // 0 up gives 3, data 0
         Key(450, "DOWN"), Shows(650, 0, "1*Sel:v0"),    // 3 down gives 0, data 1
         Key(650, "DOWN"), Key(850, "DOWN"), Shows(1050, 0, "1*Sel:v2"),
         Key(1050, "ESC"), Shows(1250, 0, "1>Sel:v0"),   // cancelled: back to v0
         Tap(1250, Button::kSelect), Tap(1550, Button::kDown), Tap(1850, Button::kSelect),
         Shows(2150, 0, "1>Sel:v1")},                    // accepted with the buttons
        2200, nullptr, &w.wnd};
  r.Go(s);
  EXPECT_EQ(Data(s.events, WE_EDIT_CHANGE), (std::vector<uint32_t>{0, 1, 1, 1, 1}));
  EXPECT_EQ(Data(s.events, WE_EDIT_END), (std::vector<uint32_t>{0, 1}));
  EXPECT_EQ(sel.cur_val, 1u);
}

TEST(ConsoleSelector, AWindowThatHandlesTheChangeKeepsTheConsoleFromRedrawing) {
  TWESelector sel = {kValues, 4, 1, 1};
  TestWnd w({Elem(WET_SELECTOR, 0, 0, 0, "Sel:", &sel)});
  WindowSide s;
  s.handled = {WE_EDIT_CHANGE};
  ConsoleRun r{{Key(50, "ENTER"), Key(250, "DOWN"), Shows(450, 0, "1*Sel:v1"), Key(450, "ENTER"), Shows(650, 0, "1>Sel:v2")},
        700, nullptr, &w.wnd};
  r.Go(s);
}

// ---- numeric editors -----------------------------------------------------------------

TEST(ConsoleNumEdit, DigitsEnterFromTheRightClampedAndEscapeRestores) {
  TWENumEdit ne = {};
  ne.min_val = 0;
  ne.max_val = 255;
  ne.num_pos = 3;
  NumEdit_SetVal(&ne, 100);
  TestWnd w({Elem(WET_NUM_EDIT, 0, 0, 0, "N:", &ne)});
  WindowSide s;
  ConsoleRun r{{Shows(50, 0, "1>N:100"),
         Type(50, "5"), Shows(300, 0, "1>N:100"),  // not being edited: nothing
         Key(300, "ENTER"), Shows(500, 0, "1*N:100"),
         Type(500, "2"), Shows(700, 0, "1*N:  2"),
         Type(700, "5"), Shows(900, 0, "1*N: 25"),
         Type(900, "6"), Shows(1100, 0, "1*N:255"),  // 256 clamped; a new entry begins
         Type(1100, "7"), Shows(1300, 0, "1*N:  7"),
         Key(1300, "ESC"), Shows(1500, 0, "1>N:100")},
        1550, nullptr, &w.wnd};
  r.Go(s);
  EXPECT_EQ(ne.cur_val, 100);
  EXPECT_EQ(Data(s.events, WE_EDIT_CHANGE).size(), 4u);
  EXPECT_EQ(Data(s.events, WE_EDIT_END), (std::vector<uint32_t>{0}));
}

TEST(ConsoleNumEdit, ClampsToTheMinimumAndStepsStopAtTheLimits) {
  TWENumEdit ne = {};
  ne.min_val = 10;
  ne.max_val = 12;
  ne.num_pos = 2;
  NumEdit_SetVal(&ne, 11);
  TestWnd w({Elem(WET_NUM_EDIT, 0, 0, 0, "N:", &ne)});
  WindowSide s;
  ConsoleRun r{{Key(50, "ENTER"), Type(250, "5"), Shows(450, 0, "1*N:10"),  // 5 < 10
         Key(450, "UP"), Key(650, "UP"), Key(850, "UP"), Shows(1050, 0, "1*N:12"),
         Key(1050, "DOWN"), Key(1250, "DOWN"), Key(1450, "DOWN"), Key(1650, "DOWN"), Shows(1850, 0, "1*N:10"),
         Key(1850, "ENTER"), Shows(2050, 0, "1>N:10")},
        2100, nullptr, &w.wnd};
  r.Go(s);
  // The digit, two steps up, two steps down; steps at a limit send nothing.
  EXPECT_EQ(Data(s.events, WE_EDIT_CHANGE).size(), 5u);
  EXPECT_EQ(Data(s.events, WE_EDIT_END), (std::vector<uint32_t>{1}));
}

TEST(ConsoleNumEdit, LeadingZerosShowOnlyWithTheAttributeAndNotWhileEditing) {
  TWENumEdit a = {}, b = {};
  a.max_val = b.max_val = 65535;
  a.num_pos = b.num_pos = 5;
  NumEdit_SetVal(&a, 42);
  NumEdit_SetVal(&b, 42);
  TestWnd w({Elem(WET_NUM_EDIT, 0, 0, 0, "a", &a), Elem(WET_NUM_EDIT, 0, 1, WEA_LEADING_ZEROES, "b", &b)});
  WindowSide s;
  ConsoleRun r{{Shows(50, 0, "1>a   42"), Shows(50, 1, "2 b00042"), Key(50, "DOWN"), Key(250, "ENTER"),
         Shows(450, 1, "2*b   42"), Key(450, "ESC"), Shows(650, 1, "2>b00042")},
        700, nullptr, &w.wnd};
  r.Go(s);
}

// Entered with SELECT, a held button repeats about every 100 ms until the
// maximum; accepted, a held button moves the menu only once. Entered with
// Enter, fast mode stays off.
TEST(ConsoleNumEdit, FastModeOnlyWhileEditingEnteredWithSelect) {
  TWENumEdit ne = {};
  ne.max_val = 108;
  ne.num_pos = 3;
  NumEdit_SetVal(&ne, 100);
  TestWnd w({Elem(WET_NUM_EDIT, 0, 0, 0, "N:", &ne), Elem(WET_BUTTON, 0, 1, 0, "b1"), Elem(WET_BUTTON, 0, 2, 0, "b2")});
  WindowSide s;
  ConsoleRun r{{Tap(50, Button::kSelect), Tap(400, Button::kUp, 1500), Shows(2100, 0, "1*N:108"),
         Tap(2100, Button::kSelect), Shows(2400, 0, "1>N:108"),
         Tap(2400, Button::kDown, 1000), Shows(3600, 1, "2>b1"),  // once, not to b2
         Tap(3600, Button::kUp), Key(3900, "ENTER"), Tap(4100, Button::kDown, 1000), Shows(5300, 0, "1*N:107"),
         Key(5300, "ENTER")},
        5500, nullptr, &w.wnd};
  r.Go(s);
  const auto changes = Only(s.events, {WE_EDIT_CHANGE});
  ASSERT_EQ(changes.size(), 9u) << "8 repeats up to 108, then one step down";
  EXPECT_EQ(Data(s.events, WE_EDIT_END), (std::vector<uint32_t>{1, 1}));
}

TEST(ConsoleNumEdit, HeldUpStepsAbout10TimesASecond) {
  TWENumEdit ne = {};
  ne.max_val = 999;
  ne.num_pos = 3;
  NumEdit_SetVal(&ne, 100);
  TestWnd w({Elem(WET_NUM_EDIT, 0, 0, 0, "N:", &ne)});
  WindowSide s;
  std::vector<uint32_t> at;  // tick of each change
  s.act = [&at](uint32_t code, uint32_t) {
    if (code == WE_EDIT_CHANGE) at.push_back(itmr_GetTick());
  };
  ConsoleRun r{{Tap(50, Button::kSelect), Tap(400, Button::kUp, 1000)}, 1600, nullptr, &w.wnd};
  r.Go(s);
  ASSERT_GE(at.size(), 9u);
  ASSERT_LE(at.size(), 10u);
  for (size_t i = 1; i < at.size(); i++) EXPECT_NEAR(at[i] - at[i - 1], 101, 2) << "repeat " << i;
  EXPECT_EQ(ne.cur_val, 100 + at.size());
}

// ---- events ------------------------------------------------------------------------------------

void Passes(WindowSide& s, int n) {
  for (int i = 0; i < n; i++) {
    s.pass++;
    console_Work();
  }
}

// A button, two keys and an encoder step all waiting: one input a pass, the
// button first, then a key; the encoder only in passes without a key.
// (The keyboard driver takes one byte a call; the encoder reports on its
// second poll after the edge.)
TEST(ConsoleEvents, AtMostOneInputAPassButtonsThenKeysThenEncoder) {
  TestWnd w;
  WindowSide s;
  test::ModuleHarness h(
      [&](board::Board& board) {
        test::StartConsole();
        side = &s;
        console_OpenWnd(&w.wnd);
        // The button goes down and starts to settle; meanwhile, with the
        // console held up, the keys arrive and the encoder turns.
        board.GetButtons().Press(Button::kSelect);
        Passes(s, 1);
        board.GetKeyboard().Type("ab");  // 1C F0 1C 32 F0 32
        board.GetEncoder().Turn(1, Millis(10));
        itmr_Delay(300);
        Passes(s, 20);
      },
      {}, test::InputVectors());
  ASSERT_TRUE(h.RunToEnd());
  EXPECT_EQ(Only(s.events, {WE_BUTTON, WE_KEYS, WE_ENCODER, WE_MOUSE}),
            (std::vector<Event>{{2, WE_BUTTON, BTN_SELECT}, {3, WE_KEYS, 'a'}, {5, WE_ENCODER, 1}, {6, WE_KEYS, 'b'}}));
}

// While the mouse owns the socket a key still in the buffer is dropped and
// the pass goes on to the encoder; a mouse report comes in a pass with
// nothing else, and not at all once the keyboard owns the socket again.
TEST(ConsoleEvents, MouseReportsOnlyWhileTheMouseOwnsTheSocketAfterTheEncoder) {
  TestWnd w;
  WindowSide s;
  s.act = [](uint32_t code, uint32_t) {
    if (code == WE_MOUSE) mouse_GetPos();
  };
  uint8_t started = 0;
  test::ModuleHarness h(
      [&](board::Board& board) {
        test::StartConsole();
        side = &s;
        console_OpenWnd(&w.wnd);
        board.GetKeyboard().Type("k");  // 42 F0 42
        itmr_Delay(200);
        board.PlugPs2(board::Ps2Plug::kMouse);
        test::ChoosePs2(WND_CHOOSE_MOUSE);
        started = mouse_Initialize();
        board.GetEncoder().Turn(1, Millis(10));
        itmr_Delay(20);
        Passes(s, 1);  // the key is dropped; the encoder starts to settle
        board.GetMouse().Move(6, 0);
        itmr_Delay(300);
        Passes(s, 20);
        board.GetMouse().Move(6, 0);
        itmr_Delay(50);
        test::ChoosePs2(WND_CHOOSE_KEYBOARD);
        Passes(s, 20);
      },
      {}, test::InputVectors());
  ASSERT_TRUE(h.RunToEnd());
  ASSERT_EQ(started, 1);
  EXPECT_EQ(Only(s.events, {WE_BUTTON, WE_KEYS, WE_ENCODER, WE_MOUSE}),
            (std::vector<Event>{{2, WE_ENCODER, 1}, {3, WE_MOUSE, 0}}));
}

// Left on the bottom window does nothing and sends nothing; on a window
// above it closes that one, and the one below is told and redrawn.
TEST(ConsoleEvents, TheBottomWindowNeverClosesAndAnUpperOneReturnsToIt) {
  TestWnd bottom({Elem(WET_BUTTON, 0, 0, 0, "bottom")}, 100);
  TestWnd top({Elem(WET_BUTTON, 0, 0, 0, "top")}, 101);
  WindowSide s;
  TWnd* top_wnd = &top.wnd;
  s.act = [top_wnd](uint32_t code, uint32_t data) {
    if (code == WE_ELEM_ACT) console_OpenWnd(top_wnd);
    if (code == WE_KEYS && data == 'x') console_CloseWnd(7);  // on the bottom window: refused
  };
  ConsoleRun r{{Tap(50, Button::kLeft), Type(350, "x"), Shows(550, 0, "1>bottom"), Key(550, "ENTER"), Shows(750, 0, "1>top"),
         Key(750, "ENTER"),  // the top window is already open: not pushed again
         Tap(950, Button::kLeft), Shows(1250, 0, "1>bottom"), Key(1250, "ESC"), Shows(1450, 0, "1>bottom")},
        1500, nullptr, &bottom.wnd};
  r.Go(s);
  EXPECT_EQ(Data(s.events, WE_PREV_WND_CLOSED), (std::vector<uint32_t>{0})) << "once, from the LEFT on top";
}

// An element of a window that is not on top is not drawn.
TEST(ConsoleEvents, DrawingAnElementOfACoveredWindowDrawsNothing) {
  TWESelector sel = {kValues, 4, 0, 0};
  TestWnd bottom({Elem(WET_SELECTOR, 0, 3, 0, "Sel:", &sel)}, 100);
  TestWnd top({Elem(WET_STATIC, 0, 0, 0, "top")}, 101);
  WindowSide s;
  TWnd* bottom_wnd = &bottom.wnd;
  TWnd* top_wnd = &top.wnd;
  TWESelector* psel = &sel;
  s.act = [=](uint32_t code, uint32_t data) {
    if (code == WE_KEYS && data == 'o') console_OpenWnd(top_wnd);
    if (code == WE_KEYS && data == 'd') {
      psel->cur_val = 2;
      console_DrawWndElem(bottom_wnd, 0);
    }
  };
  ConsoleRun r{{Type(50, "o"), Shows(250, 0, "top"), Type(250, "d"), Shows(450, 0, "top"), Shows(450, 3, ""), Key(450, "ESC"),
         Shows(650, 3, "1>Sel:v2")},
        700, nullptr, &bottom.wnd};
  r.Go(s);
}

// Without any window an input still clicks and lights the backlight, and
// the status line is kept.
TEST(ConsoleEvents, AnInputWithoutAWindowStillClicksAndLights) {
  bool backlight_idle = true, backlight_after = false;
  test::ModuleHarness h(
      [&](board::Board& board) {
        test::StartConsole();
        const uint32_t t0 = itmr_GetTick();
        while (itmr_GetTick() - t0 < 10100) {
          console_Work();
          buzzer_Work();
        }
        backlight_idle = board.GetLcd().Backlight();
        board.GetButtons().Tap(Button::kDown, Millis(150));
        while (itmr_GetTick() - t0 < 10500) {
          console_Work();
          buzzer_Work();
        }
        backlight_after = board.GetLcd().Backlight();
      },
      {}, test::InputVectors());
  board::Board& board = h.Board();
  ASSERT_TRUE(h.RunToEnd());
  EXPECT_FALSE(backlight_idle) << "off after 10 s without input";
  EXPECT_TRUE(backlight_after);
  const auto sounds = board.GetBuzzer().Sounds();
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_GT(sounds[0].Length(), Millis(200));
  EXPECT_LT(sounds[0].Length(), Millis(203));
  EXPECT_EQ(Font().Decode(board.GetLcd(), 7).substr(0, 15), "10.06.16 21:01:");
}

}  // namespace
