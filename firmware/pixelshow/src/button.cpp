// Buttons: a change of the pins is taken when it still differs from the
// last accepted pattern after more than 100 ms.
#include "button.h"

#include "MDR1986VE1T.h"
#include "itmr.h"

#define BTN_MASK 0x7C
#define BTN_SETTLE_MS 100

static uint8_t StateButton;
static uint32_t PrevState = BTN_NONE;
static uint32_t StartInt;

uint16_t button_Press(void) {
  const uint32_t cur_state = MDR_PORTD->RXTX & BTN_MASK;
  if (StateButton == 0) {
    if (cur_state != PrevState) {
      StateButton = 1;
      StartInt = itmr_GetTick();
    }
    return BTN_NONE;
  }
  if (!itmr_IsTime(StartInt, BTN_SETTLE_MS)) return BTN_NONE;
  StateButton = 0;
  if (cur_state == PrevState) return BTN_NONE;
  PrevState = cur_state;
  return (uint16_t)cur_state;
}
