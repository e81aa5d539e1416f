// A PS/2 keyboard (US layout) sending scan code set 2: a key's make code
// when it goes down, 0xF0 and the code when it comes up, 0xE0 before both
// for the extended keys; characters that need shift are typed with the left
// shift held around them. It answers the host's commands (0xFF reset with
// 0xFA 0xAA, 0xF2 with 0xFA 0xAB 0x83, 0xEE echo, others 0xFA). Not
// modelled: typematic repeat of a held key, the power-on self-test report,
// the lock LEDs, the fake shifts sent around cursor keys with Num Lock on.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "models/ps2_device.h"

namespace board {

struct Ps2Key {
  const char* name;  // "a", "A", "ENTER", "KP5", ...
  uint8_t code;      // set 2 make code
  bool extended;     // sent after 0xE0
  bool shifted;      // typed with shift held
};

class Ps2Keyboard final : public Ps2Device {
 public:
  // A person's key stroke: key held this long, then this long before the next one.
  static constexpr SimTime kHold = Millis(60);
  static constexpr SimTime kGap = Millis(60);

  Ps2Keyboard(Clock& clock, Net& clock_line, Net& data_line) : Ps2Device(clock, clock_line, data_line) {}
  std::string Name() const override { return "PS/2 keyboard"; }

  // A key by name: one printable character ("a", "A", "1", "!") or a key
  // name in capitals (ENTER, ESC, UP, KP5, F1, ...); nullptr when unknown.
  static const Ps2Key* Find(std::string_view name);
  // The key that types character c (printable ASCII, \n or \r Enter, \t Tab,
  // \b Backspace, \x1b Esc); nullptr when no key types it.
  static const Ps2Key* ForChar(char c);
  // The accepted names, for messages.
  static std::string KnownNames();
  // Make and break sequences of a key (with the shift around it when it needs one).
  static std::vector<uint8_t> MakeCodes(const Ps2Key& key);
  static std::vector<uint8_t> BreakCodes(const Ps2Key& key);

  // Presses the key now and lets go after `hold`, after any strokes still to come.
  void Stroke(const Ps2Key& key, SimTime hold = kHold, SimTime gap = kGap);
  // Types text key by key; false (nothing typed) when a character has no key.
  bool Type(std::string_view text, SimTime hold = kHold, SimTime gap = kGap);
  // Strokes still to come or bytes not yet sent.
  bool Busy() const { return !LinesIdle() || clock_.Now() < strokes_end_ || pending_events_ > 0; }

  void PowerOn() override;

 protected:
  void OnHostByte(uint8_t value) override;

 private:
  void At(SimTime when, std::vector<uint8_t> bytes);
  SimTime strokes_end_ = 0;
  int pending_events_ = 0;
  uint8_t awaiting_argument_ = 0;  // command whose argument byte comes next
};

}  // namespace board
