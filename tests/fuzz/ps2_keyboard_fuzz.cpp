// The PS/2 keyboard driver fed any byte stream a keyboard (or a bad cable)
// may send: byte 0 of the input says which frames carry a wrong parity bit
// (bit i for every frame i mod 8), the rest are the bytes on the line. The
// driver keeps to its buffer, never hangs, makes no access the board cannot
// honour and delivers only key codes it has keys for. Every input starts
// from the driver just started (a snapshot), waiting for its bytes.
#include <cstdint>
#include <string>
#include <vector>

#include "clk.h"
#include "fuzz_check.h"
#include "input_harness.h"
#include "itmr.h"
#include "keyboard.h"
#include "snapshot.h"

namespace {

bool IsKeyCode(uint8_t k) {
  switch (k) {
    case KEY_BACKSPACE: case KEY_ENTER: case KEY_DELETE: case KEY_DOWN: case KEY_UP: case KEY_LEFT:
    case KEY_RIGTH: case KEY_ESC:
      return true;
    default:
      return k >= 0x20 && k < 0x7F;
  }
}

// The program: the driver started, then one input at a time as the harness gives it.
struct Rig {
  std::vector<uint8_t> bytes;
  uint8_t bad_parity = 0;
  bool waiting = false, given = false, done = false;
  std::vector<uint8_t> keys;
  test::ModuleHarness h{[this](board::Board& b) { Program(b); }, {}, test::InputVectors()};

  void Program(board::Board& b) {
    clk_CoreConfig();
    itmr_Init();
    test::ChoosePs2(WND_CHOOSE_KEYBOARD);
    keyboard_Init();
    waiting = true;
    board::Ps2Keyboard& keyboard = b.GetKeyboard();
    while (!given) (void)itmr_GetTick();
    for (size_t i = 0; i < bytes.size(); i++) keyboard.Send({bytes[i]}, (bad_parity >> (i % 8)) & 1);
    uint32_t quiet_since = itmr_GetTick();
    while (!itmr_IsTime(quiet_since, 5)) {
      if (!keyboard.LinesIdle()) quiet_since = itmr_GetTick();
      if (const uint8_t k = keyboard_GetKey()) keys.push_back(k);
    }
    for (int i = 0; i < 300; i++)
      if (const uint8_t k = keyboard_GetKey()) keys.push_back(k);
    done = true;
    for (;;) (void)itmr_GetTick();
  }
  // Runs until the body is done with its input, or `limit` passed.
  bool RunUntilDone(board::SimTime limit) {
    const board::SimTime end = h.Board().GetClock().Now() + limit;
    while (!done && h.Board().GetClock().Now() < end)
      h.Engine().RunUntil(std::min(end, h.Board().GetClock().Now() + board::Millis(1)));
    return done;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static fuzz::Snapshot<Rig> started([](Rig& r) {
    for (int i = 0; i < 500 && !r.waiting; i++) r.h.Engine().RunFor(board::Micros(100));
    FUZZ_CHECK(r.waiting, "the keyboard driver did not start within 50 ms");
  });
  auto rig = started.Begin();
  rig->bytes.assign(data + 1, data + size);
  rig->bad_parity = data[0];
  rig->given = true;
  // About 1.1 ms a frame on the line; a driver that hangs shows as a body that never ends.
  FUZZ_CHECK(rig->RunUntilDone(board::Millis(100) + board::Millis(2) * static_cast<board::SimTime>(size - 1)),
             "the driver did not come back within the time of the %zu bytes", size - 1);
  for (uint8_t k : rig->keys) FUZZ_CHECK(IsKeyCode(k), "key code 0x%02X has no key", k);
  FUZZ_CHECK(rig->keys.size() <= size - 1, "%zu keys from %zu bytes", rig->keys.size(), size - 1);
  const unsigned errors = rig->h.Board().Log().Count(board::AccessIssue::FirmwareError);
  FUZZ_CHECK(errors == 0, "%u firmware errors on the bus", errors);
  fuzz::CheckSameOutcome(data, size, std::string(rig->keys.begin(), rig->keys.end()) + " at " +
                                         std::to_string(rig->h.Board().GetClock().Now()));
  return 0;
}
