/*
 * Gives module tests the firmware's interrupt vectors and start-up sequence, and looks up an LED's
 * state in the board's recorded history.
 */
#include "input_harness.h"

#include "button.h"
#include "buzzer.h"
#include "clk.h"
#include "console.h"
#include "disp.h"
#include "encoder.h"
#include "itmr.h"
#include "keyboard.h"
#include "rtc.h"

extern "C" void TIMER1_Handler(void);
extern "C" void TIMER3_Handler(void);
extern "C" void TIMER4_Handler(void);

namespace test {

board::FunctionProgram::Vectors InputVectors() {
  // A device interrupt's slot is 16 plus its IRQ number: TIMER1, IRQ 14, sits in slot 30.
  board::FunctionProgram::Vectors v{};
  v[16 + 14] = TIMER1_Handler;
  v[16 + 16] = TIMER3_Handler;
  v[16 + 13] = TIMER4_Handler;
  return v;
}

void ChoosePs2(uint8_t choice) { wnd_choose = choice; }

void StartConsole() {
  clk_CoreConfig();
  itmr_Init();
  button_Init();
  disp_Init();
  rtc_Init();
  keyboard_Init();
  encoder_Init();
  buzzer_Init();
  console_Init();
}

bool LedAt(board::Board& b, int n, board::SimTime t) {
  bool on = false;
  // The last change at or before t wins, so this relies on a history in time order.
  for (const auto& c : b.GetLeds().History(n))
    if (c.at <= t) on = c.on;
  return on;
}

}  // namespace test
