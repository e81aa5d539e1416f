#include "input_harness.h"

#include "keyboard.h"

extern "C" void TIMER1_Handler(void);
extern "C" void TIMER3_Handler(void);
extern "C" void TIMER4_Handler(void);

namespace test {

board::FunctionProgram::Vectors InputVectors() {
  board::FunctionProgram::Vectors v{};
  v[16 + 14] = TIMER1_Handler;
  v[16 + 16] = TIMER3_Handler;
  v[16 + 13] = TIMER4_Handler;
  return v;
}

void ChoosePs2(uint8_t choice) { wnd_choose = choice; }

bool LedAt(board::Board& b, int n, board::SimTime t) {
  bool on = false;
  for (const auto& c : b.GetLeds().History(n))
    if (c.at <= t) on = c.on;
  return on;
}

}  // namespace test
