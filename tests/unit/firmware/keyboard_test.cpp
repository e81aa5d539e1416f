// The PS/2 keyboard driver fed by the keyboard model through the TIMER1
// capture interrupt: scan code streams in, key codes out.
#include <gtest/gtest.h>

#include <string>

#include "clk.h"
#include "input_harness.h"
#include "itmr.h"
#include "keyboard.h"

namespace {

using board::Millis;
using Bytes = std::vector<uint8_t>;

// With kAlong keys are read while bytes still arrive, so the driver's buffer hardly fills. With
// kAfterAll no key is read while the lines are busy, which lets the buffer run full.
enum class Fetch { kAlong, kAfterAll };

// One row of the table. The last two fields have defaults, so a row names them only when it wants
// late fetching or wrong parity.
struct KeyCase {
  const char* what;
  Bytes scan_codes;
  std::string keys;  // key codes the driver delivers, in order
  Fetch fetch = Fetch::kAlong;
  bool bad_parity = false;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// KeyCase. Without it a failing case would be shown as a dump of raw bytes.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.what; }

// Sends the bytes once the driver is armed and collects the key codes until
// the keyboard has been quiet for 20 ms (with kAfterAll, only then fetches).
std::string Deliver(const Bytes& bytes, Fetch fetch, bool bad_parity) {
  // The body below fills this by reference, so it holds the result only after RunToEnd has
  // returned.
  std::string keys;
  test::ModuleHarness h(
      [&](board::Board& board) {
        clk_CoreConfig();
        itmr_Init();
        test::ChoosePs2(WND_CHOOSE_KEYBOARD);
        keyboard_Init();
        board.GetKeyboard().Send(bytes, bad_parity);
        // Each look that finds the lines busy moves this mark forward. itmr_IsTime needs more than
        // the given interval to pass, so the loop ends at the 21st tick after the last busy look.
        uint32_t quiet_since = itmr_GetTick();
        while (!itmr_IsTime(quiet_since, 20)) {
          if (!board.GetKeyboard().LinesIdle()) {
            quiet_since = itmr_GetTick();
            if (fetch == Fetch::kAfterAll) continue;
          }
          // A return of 0 counts as no key and adds nothing to the string, so an expected string
          // can never contain a zero byte.
          if (const uint8_t k = keyboard_GetKey()) keys += static_cast<char>(k);
        }
        // The drain makes a fixed number of calls instead of stopping at the first 0, because a 0
        // need not mean that the buffer is empty: a received 0x00 looks the same. 600 calls are
        // well above the 128 keys of the overflow case.
        for (int i = 0; i < 600; i++)
          if (const uint8_t k = keyboard_GetKey()) keys += static_cast<char>(k);
      },
      {}, test::InputVectors());
  // EXPECT and not ASSERT, since ASSERT returns without a value and this function returns a
  // string.
  EXPECT_TRUE(h.RunToEnd());
  return keys;
}

class KeyboardTranslates : public ::testing::TestWithParam<KeyCase> {};

// Deliver builds a new harness and calls keyboard_Init for each row, so every row has to press its
// own shift key.
TEST_P(KeyboardTranslates, ScanCodesIntoKeyCodes) {
  const KeyCase& c = GetParam();
  EXPECT_EQ(Deliver(c.scan_codes, c.fetch, c.bad_parity), c.keys) << c.what;
}

// Puts `times` copies of the unit one after the other; zero times gives an empty stream.
Bytes Repeat(const Bytes& unit, size_t times) {
  Bytes b;
  for (size_t i = 0; i < times; i++) b.insert(b.end(), unit.begin(), unit.end());
  return b;
}

// 128 digit make codes fill the buffer; the letters after them are lost.
Bytes Overflow() {
  // Ten codes 13 times make 130 bytes. The cut to 128 leaves twelve full rounds and eight more
  // codes, so the last digit kept is 8 (0x3E).
  Bytes b = Repeat({0x16, 0x1E, 0x26, 0x25, 0x2E, 0x36, 0x3D, 0x3E, 0x46, 0x45}, 13);
  b.resize(128);
  // Make codes of a, b, c and d. Any of these letters in the result would mean that the buffer
  // took more than 128 codes or overwrote old ones.
  b.insert(b.end(), {0x1C, 0x32, 0x21, 0x23});
  return b;
}
// The keys expected from Overflow: the digits go round in the same order, and i = 127 gives index
// 7, the digit 8, with no letter after it.
std::string OverflowKeys() {
  std::string s;
  for (int i = 0; i < 128; i++) s += "1234567890"[i % 10];
  return s;
}

// In the streams 0xF0 announces a release and 0xE0 an extended key, so 0x75 alone is keypad 8 but
// 0xE0 0x75 is KEY_UP. Example for shift: 0x12 presses it, 0x1C gives A, 0xF0 0x1C releases only
// that key, 0x32 gives B, 0xF0 0x12 ends shift, and 0x21 gives a small c. Rows about keys without
// a code end in 0x1C, so that a prefix or shift left over by mistake would spoil the final a.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyboardTranslates,
    ::testing::Values(
        KeyCase{"make code of a", {0x1C}, "a"},
        KeyCase{"a pressed and released", {0x1C, 0xF0, 0x1C}, "a"},
        KeyCase{"every letter", {0x1C, 0x32, 0x21, 0x23, 0x24, 0x2B, 0x34, 0x33, 0x43, 0x3B, 0x42, 0x4B, 0x3A,
                                 0x31, 0x44, 0x4D, 0x15, 0x2D, 0x1B, 0x2C, 0x3C, 0x2A, 0x1D, 0x22, 0x35, 0x1A},
                "abcdefghijklmnopqrstuvwxyz"},
        KeyCase{"digits and punctuation", {0x16, 0x1E, 0x26, 0x25, 0x2E, 0x36, 0x3D, 0x3E, 0x46, 0x45, 0x41, 0x49,
                                           0x4A, 0x4E, 0x55, 0x29},
                "1234567890,./-= "},
        KeyCase{"the same with shift held", {0x12, 0x16, 0x1E, 0x26, 0x25, 0x2E, 0x36, 0x3D, 0x3E, 0x46, 0x45, 0x41,
                                             0x49, 0x4A, 0x4E, 0x55, 0x29},
                "!@#$%^&*()<>?_+ "},
        KeyCase{"left shift, a down and up, shift up", {0x12, 0x1C, 0xF0, 0x1C, 0xF0, 0x12}, "A"},
        KeyCase{"right shift works as the left", {0x59, 0x32, 0xF0, 0x32, 0xF0, 0x59}, "B"},
        KeyCase{"releasing a key keeps shift; releasing shift ends it",
                {0x12, 0x1C, 0xF0, 0x1C, 0x32, 0xF0, 0x32, 0xF0, 0x12, 0x21, 0xF0, 0x21},
                "ABc"},
        KeyCase{"Enter, Backspace, Esc", {0x5A, 0x66, 0x76}, "\x0A\x08\x1B"},
        KeyCase{"cursor keys", {0xE0, 0x75, 0xE0, 0x72, 0xE0, 0x6B, 0xE0, 0x74},
                {KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGTH}},
        KeyCase{"extended key pressed and released", {0xE0, 0x75, 0xE0, 0xF0, 0x75, 0x1C}, {KEY_UP, 'a'}},
        KeyCase{"extended release alone", {0xE0, 0xF0, 0x75}, ""},
        KeyCase{"right Alt has no key and leaves the state", {0xE0, 0x11, 0xE0, 0xF0, 0x11, 0x1C}, "a"},
        KeyCase{"keypad Enter, keypad slash, Delete", {0xE0, 0x5A, 0xE0, 0x4A, 0xE0, 0x71}, "\x0A/\x0F"},
        KeyCase{"keypad digits", {0x70, 0x69, 0x72, 0x7A, 0x6B, 0x73, 0x74, 0x6C, 0x75, 0x7D}, "0123456789"},
        KeyCase{"keypad 5 with shift is still 5", {0x12, 0x73, 0xF0, 0x73, 0xF0, 0x12}, "5"},
        KeyCase{"keypad plus, minus, star, point", {0x79, 0x7B, 0x7C, 0x71}, "+-*\x0F"},
        KeyCase{"Tab and F1 have no key and leave the state", {0x0D, 0x05, 0x1C}, "a"},
        KeyCase{"a typematic repeat gives the key again", {0x1C, 0x1C, 0x1C, 0xF0, 0x1C}, "aaa"},
        KeyCase{"a received 0x00 is skipped like an empty buffer", {0x00, 0x1C}, "a"},
        KeyCase{"frames with a wrong parity bit are taken", {0x1C, 0x32}, "ab", Fetch::kAlong, true},
        KeyCase{"a full buffer drops what comes after, keeps the order", Overflow(), OverflowKeys(),
                Fetch::kAfterAll}));

// The keyboard model types through the driver: what a person typed is what the console gets.
TEST(Keyboard, TypedTextArrivesAsTyped) {
  // Capitals and signs such as ! + ( ) ? need shift, the characters between them do not, so shift
  // has to go down and up many times.
  const std::string text = "Hello, World! 1+2=3 (ok)?\n";
  std::string keys;
  test::ModuleHarness h(
      [&](board::Board& board) {
        clk_CoreConfig();
        itmr_Init();
        test::ChoosePs2(WND_CHOOSE_KEYBOARD);
        keyboard_Init();
        // A failed ASSERT leaves only this lambda, not the test; the comparison of the keys at the
        // end then fails as well.
        ASSERT_TRUE(board.GetKeyboard().Type(text));
        // The tick limit ends the loop if the keyboard model stays busy; otherwise the run would
        // hang here.
        while (board.GetKeyboard().Busy() && itmr_GetTick() < 10000)
          if (const uint8_t k = keyboard_GetKey()) keys += static_cast<char>(k);
        // Fetches what is still in the buffer once the model has sent its last byte.
        for (int i = 0; i < 100; i++)
          if (const uint8_t k = keyboard_GetKey()) keys += static_cast<char>(k);
      },
      {}, test::InputVectors());
  ASSERT_TRUE(h.RunToEnd());
  std::string expected = text;
  // The newline is typed with the Enter key, so the last character is compared with the driver's
  // own code for that key.
  expected.back() = KEY_ENTER;
  EXPECT_EQ(keys, expected);
}

}  // namespace
