/*
 * Turns key names and characters into PS/2 set 2 scan codes, plays them as timed key strokes and
 * answers the host's commands. Type looks up each character and hands it to Stroke, which
 * schedules the press and release codes through At; when the time comes, the base class's Send
 * queues the bytes for the wire. Strokes follow one another through the shared strokes_end_. Host
 * bytes arrive in OnHostByte, which drops queued output before it answers.
 */
#include "ps2_keyboard.h"

#include <algorithm>
#include <array>

namespace board {

namespace {
// Must stay equal to the LSHIFT entry's code, as shifted characters are sent as a left Shift held
// around the key.
constexpr uint8_t kLeftShift = 0x12;

// Set 2 codes of the keys a US keyboard has (without Print Screen and Pause).
constexpr Ps2Key kKeys[] = {
    {"a", 0x1C, false, false}, {"b", 0x32, false, false}, {"c", 0x21, false, false}, {"d", 0x23, false, false},
    {"e", 0x24, false, false}, {"f", 0x2B, false, false}, {"g", 0x34, false, false}, {"h", 0x33, false, false},
    {"i", 0x43, false, false}, {"j", 0x3B, false, false}, {"k", 0x42, false, false}, {"l", 0x4B, false, false},
    {"m", 0x3A, false, false}, {"n", 0x31, false, false}, {"o", 0x44, false, false}, {"p", 0x4D, false, false},
    {"q", 0x15, false, false}, {"r", 0x2D, false, false}, {"s", 0x1B, false, false}, {"t", 0x2C, false, false},
    {"u", 0x3C, false, false}, {"v", 0x2A, false, false}, {"w", 0x1D, false, false}, {"x", 0x22, false, false},
    {"y", 0x35, false, false}, {"z", 0x1A, false, false},
    {"A", 0x1C, false, true}, {"B", 0x32, false, true}, {"C", 0x21, false, true}, {"D", 0x23, false, true},
    {"E", 0x24, false, true}, {"F", 0x2B, false, true}, {"G", 0x34, false, true}, {"H", 0x33, false, true},
    {"I", 0x43, false, true}, {"J", 0x3B, false, true}, {"K", 0x42, false, true}, {"L", 0x4B, false, true},
    {"M", 0x3A, false, true}, {"N", 0x31, false, true}, {"O", 0x44, false, true}, {"P", 0x4D, false, true},
    {"Q", 0x15, false, true}, {"R", 0x2D, false, true}, {"S", 0x1B, false, true}, {"T", 0x2C, false, true},
    {"U", 0x3C, false, true}, {"V", 0x2A, false, true}, {"W", 0x1D, false, true}, {"X", 0x22, false, true},
    {"Y", 0x35, false, true}, {"Z", 0x1A, false, true},
    {"1", 0x16, false, false}, {"2", 0x1E, false, false}, {"3", 0x26, false, false}, {"4", 0x25, false, false},
    {"5", 0x2E, false, false}, {"6", 0x36, false, false}, {"7", 0x3D, false, false}, {"8", 0x3E, false, false},
    {"9", 0x46, false, false}, {"0", 0x45, false, false},
    {"!", 0x16, false, true}, {"@", 0x1E, false, true}, {"#", 0x26, false, true}, {"$", 0x25, false, true},
    {"%", 0x2E, false, true}, {"^", 0x36, false, true}, {"&", 0x3D, false, true}, {"*", 0x3E, false, true},
    {"(", 0x46, false, true}, {")", 0x45, false, true},
    {"`", 0x0E, false, false}, {"~", 0x0E, false, true}, {"-", 0x4E, false, false}, {"_", 0x4E, false, true},
    {"=", 0x55, false, false}, {"+", 0x55, false, true}, {"[", 0x54, false, false}, {"{", 0x54, false, true},
    {"]", 0x5B, false, false}, {"}", 0x5B, false, true}, {"\\", 0x5D, false, false}, {"|", 0x5D, false, true},
    {";", 0x4C, false, false}, {":", 0x4C, false, true}, {"'", 0x52, false, false}, {"\"", 0x52, false, true},
    {",", 0x41, false, false}, {"<", 0x41, false, true}, {".", 0x49, false, false}, {">", 0x49, false, true},
    {"/", 0x4A, false, false}, {"?", 0x4A, false, true}, {" ", 0x29, false, false},
    {"SPACE", 0x29, false, false}, {"ENTER", 0x5A, false, false}, {"ESC", 0x76, false, false},
    {"BACKSPACE", 0x66, false, false}, {"TAB", 0x0D, false, false}, {"CAPSLOCK", 0x58, false, false},
    {"LSHIFT", 0x12, false, false}, {"RSHIFT", 0x59, false, false}, {"LCTRL", 0x14, false, false},
    {"RCTRL", 0x14, true, false}, {"LALT", 0x11, false, false}, {"RALT", 0x11, true, false},
    {"UP", 0x75, true, false}, {"DOWN", 0x72, true, false}, {"LEFT", 0x6B, true, false},
    {"RIGHT", 0x74, true, false}, {"INSERT", 0x70, true, false}, {"DELETE", 0x71, true, false},
    {"HOME", 0x6C, true, false}, {"END", 0x69, true, false}, {"PGUP", 0x7D, true, false},
    {"PGDN", 0x7A, true, false},
    {"F1", 0x05, false, false}, {"F2", 0x06, false, false}, {"F3", 0x04, false, false}, {"F4", 0x0C, false, false},
    {"F5", 0x03, false, false}, {"F6", 0x0B, false, false}, {"F7", 0x83, false, false}, {"F8", 0x0A, false, false},
    {"F9", 0x01, false, false}, {"F10", 0x09, false, false}, {"F11", 0x78, false, false},
    {"F12", 0x07, false, false},
    {"NUMLOCK", 0x77, false, false}, {"KP0", 0x70, false, false}, {"KP1", 0x69, false, false},
    {"KP2", 0x72, false, false}, {"KP3", 0x7A, false, false}, {"KP4", 0x6B, false, false},
    {"KP5", 0x73, false, false}, {"KP6", 0x74, false, false}, {"KP7", 0x6C, false, false},
    {"KP8", 0x75, false, false}, {"KP9", 0x7D, false, false}, {"KP.", 0x71, false, false},
    {"KP+", 0x79, false, false}, {"KP-", 0x7B, false, false}, {"KP*", 0x7C, false, false},
    {"KP/", 0x4A, true, false}, {"KPENTER", 0x5A, true, false},
};
}  // namespace

// The comparison is case-sensitive, so "a" and "A" are separate entries with the same code and a
// different shift flag. The pointer refers to the constant table and stays valid; an unknown name
// gives nullptr.
const Ps2Key* Ps2Keyboard::Find(std::string_view name) {
  for (const Ps2Key& k : kKeys)
    if (name == k.name) return &k;
  return nullptr;
}

const Ps2Key* Ps2Keyboard::ForChar(char c) {
  switch (c) {
    case '\n':
    case '\r': return Find("ENTER");
    case '\t': return Find("TAB");
    case '\b': return Find("BACKSPACE");
    case '\x1b': return Find("ESC");
    default: break;
  }
  // Bytes above 0x7E are refused whether char is signed or not: as a signed char 0xE9 is negative
  // and fails the first test, as an unsigned one it fails the second.
  if (c < 0x20 || c > 0x7E) return nullptr;
  return Find(std::string_view(&c, 1));
}

std::string Ps2Keyboard::KnownNames() {
  std::string s = "one printable character (a, A, 1, !, ...) or ";
  bool first = true;
  for (const Ps2Key& k : kKeys) {
    // One-character names are covered by the opening phrase, so only names such as ENTER or KP0
    // are listed.
    if (std::string_view(k.name).size() < 2) continue;
    s += (first ? "" : ", ") + std::string(k.name);
    first = false;
  }
  return s;
}

// Shift goes first so that it is already down when the key arrives, and 0xE0 stays directly before
// the key's own code: "A" gives 12 1C, "UP" gives E0 75.
std::vector<uint8_t> Ps2Keyboard::MakeCodes(const Ps2Key& key) {
  std::vector<uint8_t> b;
  if (key.shifted) b.push_back(kLeftShift);
  if (key.extended) b.push_back(0xE0);
  b.push_back(key.code);
  return b;
}

// The key is released before Shift, the reverse of the press, and 0xE0 comes before 0xF0: "A"
// gives F0 1C F0 12, "UP" gives E0 F0 75.
std::vector<uint8_t> Ps2Keyboard::BreakCodes(const Ps2Key& key) {
  std::vector<uint8_t> b;
  if (key.extended) b.push_back(0xE0);
  b.push_back(0xF0);
  b.push_back(key.code);
  if (key.shifted) {
    b.push_back(0xF0);
    b.push_back(kLeftShift);
  }
  return b;
}

// pending_events_ counts presses and releases still waiting for their time. Nothing is kept to
// cancel them, so they also fire after a PowerOn; Send then drops the bytes if the device is not
// present.
void Ps2Keyboard::At(SimTime when, std::vector<uint8_t> bytes) {
  pending_events_++;
  clock_.At(when, [this, bytes = std::move(bytes)] {
    pending_events_--;
    Send(bytes);
  });
}

void Ps2Keyboard::Stroke(const Ps2Key& key, SimTime hold, SimTime gap) {
  // Starts now on an idle keyboard, or else after the previous stroke and its gap. With hold 50 ms
  // and gap 30 ms, two strokes requested at 0 press at 0 and 80 ms and release at 50 and 130 ms.
  const SimTime start = std::max(clock_.Now(), strokes_end_);
  At(start, MakeCodes(key));
  At(start + hold, BreakCodes(key));
  strokes_end_ = start + hold + gap;
}

bool Ps2Keyboard::Type(std::string_view text, SimTime hold, SimTime gap) {
  // The whole text is checked before anything is scheduled, so a character without a key leaves no
  // half-typed text. This also lets the second loop dereference ForChar without a test. Empty text
  // succeeds, and true means scheduled, not yet sent.
  for (char c : text)
    if (!ForChar(c)) return false;
  for (char c : text) Stroke(*ForChar(c), hold, gap);
  return true;
}

// Also runs when the device is plugged in or out, since Plug calls it. A command that was waiting
// for its argument is forgotten, so the next host byte is read as a command.
void Ps2Keyboard::PowerOn() {
  Ps2Device::PowerOn();
  awaiting_argument_ = 0;
}

void Ps2Keyboard::OnHostByte(uint8_t value) {
  // Scan codes still queued are dropped so that they do not go out ahead of the answer; a frame
  // already being sent would stay.
  ClearOutput();
  // Any byte after 0xED or 0xF3 is taken as the argument, even one that is a command by itself.
  // The host sending ED 02 gets FA twice, and the value 02 is not stored.
  if (awaiting_argument_) {
    awaiting_argument_ = 0;
    Send({0xFA});
    return;
  }
  switch (value) {
    case 0xFF: Send({0xFA, 0xAA}); break;  // reset and self-test passed
    case 0xF2: Send({0xFA, 0xAB, 0x83}); break;  // keyboard id
    case 0xEE: Send({0xEE}); break;  // echo
    case 0xED:  // lock LEDs
    case 0xF3:  // typematic rate
      // Only tested for being non-zero, which both command codes are.
      awaiting_argument_ = value;
      Send({0xFA});
      break;
    // Other commands are acknowledged and have no further effect. Bytes with bad parity or framing
    // do not get here, as the base class answers those with 0xFE.
    default: Send({0xFA}); break;
  }
}

}  // namespace board
