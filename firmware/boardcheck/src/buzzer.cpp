// Buzzer: at most one sound is queued; a request during a sound only changes
// its length, which is read while it lasts.
#include "buzzer.h"

#include "chip_lib.h"
#include "itmr.h"

// Drives a sounder on PB2 from a polled state machine that does not block. buzzer_On just records
// a request and its length; repeated calls of buzzer_Work then raise the pin one pass after the
// request is seen and lower it on the first pass after the time is up.
#define BUZZER_IDLE 0
#define BUZZER_START 1
#define BUZZER_SOUNDING 2

static PORT_InitTypeDef PortInit;
static uint8_t IsBuzzer;
static uint32_t PulseLength = 500;
static uint32_t stime;
static uint8_t BuzzerState = BUZZER_IDLE;

void buzzer_Init(void) {
  RST_CLK_PCLKcmd(RST_CLK_PCLK_PORTB, ENABLE);
  PORT_StructInit(&PortInit);
  PortInit.PORT_Pin = PORT_Pin_2;
  PortInit.PORT_OE = PORT_OE_OUT;
  PortInit.PORT_FUNC = PORT_FUNC_PORT;
  PortInit.PORT_MODE = PORT_MODE_DIGITAL;
  PortInit.PORT_SPEED = PORT_SPEED_MAXFAST;
  PORT_Init(MDR_PORTB, &PortInit);
  stime = itmr_GetTick();
}

void buzzer_On(uint32_t length) {
  IsBuzzer = 1;
  PulseLength = length;
}

void buzzer_Work(void) {
  switch (BuzzerState) {
    case BUZZER_IDLE:
      if (IsBuzzer) BuzzerState = BUZZER_START;
      break;
    case BUZZER_START:
      PORT_SetBits(MDR_PORTB, PORT_Pin_2);
      stime = itmr_GetTick();
      BuzzerState = BUZZER_SOUNDING;
      break;
    default:
      if (itmr_IsTime(stime, PulseLength)) {
        PORT_ResetBits(MDR_PORTB, PORT_Pin_2);
        BuzzerState = BUZZER_IDLE;
        // Cleared only here, so a request made during the sound ends with it and starts no second
        // one.
        IsBuzzer = 0;
      }
      break;
  }
}
