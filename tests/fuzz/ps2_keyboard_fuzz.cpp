// The PS/2 keyboard driver fed any byte stream a keyboard (or a bad cable)
// may send: byte 0 of the input says which frames carry a wrong parity bit
// (bit i for every frame i mod 8), the rest are the bytes on the line. The
// driver keeps to its buffer, never hangs, makes no access the board cannot
// honour and delivers only key codes it has keys for.
#include <cstdint>
#include <vector>

#include "clk.h"
#include "fuzz_check.h"
#include "input_harness.h"
#include "itmr.h"
#include "keyboard.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t bad_parity = data[0];
  const std::vector<uint8_t> bytes(data + 1, data + size);
  board::Board* b = nullptr;
  std::vector<uint8_t> keys;
  test::ModuleHarness h(
      [&] {
        clk_CoreConfig();
        itmr_Init();
        test::ChoosePs2(WND_CHOOSE_KEYBOARD);
        keyboard_Init();
        for (size_t i = 0; i < bytes.size(); i++) b->GetKeyboard().Send({bytes[i]}, (bad_parity >> (i % 8)) & 1);
        uint32_t quiet_since = itmr_GetTick();
        while (!itmr_IsTime(quiet_since, 5)) {
          if (!b->GetKeyboard().LinesIdle()) quiet_since = itmr_GetTick();
          if (const uint8_t k = keyboard_GetKey()) keys.push_back(k);
        }
        for (int i = 0; i < 300; i++)
          if (const uint8_t k = keyboard_GetKey()) keys.push_back(k);
      },
      {}, test::InputVectors());
  b = &h.Board();
  // About 1.1 ms a frame on the line; a driver that hangs shows as a body that never ends.
  FUZZ_CHECK(h.RunToEnd(board::Millis(100) + board::Millis(2) * static_cast<board::SimTime>(bytes.size())),
             "the driver did not come back within the time of the %zu bytes", bytes.size());
  for (uint8_t k : keys) FUZZ_CHECK(IsKeyCode(k), "key code 0x%02X has no key", k);
  FUZZ_CHECK(keys.size() <= bytes.size(), "%zu keys from %zu bytes", keys.size(), bytes.size());
  const unsigned errors = b->Log().Count(board::AccessIssue::FirmwareError);
  FUZZ_CHECK(errors == 0, "%u firmware errors on the bus", errors);
  return 0;
}
