// Buttons: a change of the pins is taken when it still differs from the
// last accepted pattern after more than 100 ms; in fast mode a held button
// is reported again every settling period.
#include "button.h"

#include "chip_lib.h"
#include "itmr.h"

#define BTN_MASK 0x7C
#define BTN_SETTLE_MS 100

static PORT_InitTypeDef PortInit;
static uint32_t PrevState = BTN_NONE;
static uint8_t StateButton;
static uint32_t StartInt;
static uint8_t FMode;

void button_Init(void) {
  RST_CLK_PCLKcmd(RST_CLK_PCLK_PORTD, ENABLE);
  PORT_StructInit(&PortInit);
  PortInit.PORT_Pin = BTN_MASK;
  PortInit.PORT_OE = PORT_OE_IN;
  PortInit.PORT_FUNC = PORT_FUNC_PORT;
  PortInit.PORT_MODE = PORT_MODE_DIGITAL;
  PortInit.PORT_SPEED = PORT_SPEED_SLOW;
  PORT_Init(MDR_PORTD, &PortInit);
}

void button_SetFastMode(uint8_t fmode) { FMode = fmode; }

uint16_t button_Press(void) {
  const uint32_t cur_state = PORT_ReadInputData(MDR_PORTD) & BTN_MASK;
  if (StateButton == 0) {
    if (cur_state != PrevState || (FMode && cur_state != BTN_NONE)) {
      StateButton = 1;
      StartInt = itmr_GetTick();
    }
    return BTN_NONE;
  }
  if (!itmr_IsTime(StartInt, BTN_SETTLE_MS)) return BTN_NONE;
  StateButton = 0;
  if (cur_state != PrevState) {
    PrevState = cur_state;
    return (uint16_t)cur_state;
  }
  if (FMode && cur_state != BTN_NONE) return (uint16_t)cur_state;  // a repeat
  return BTN_NONE;
}
