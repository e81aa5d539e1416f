// Encoder: the first falling edge of phase A interrupts, counts one step in
// the direction phase B gives and disarms the capture; the poll reports the
// position after 100 ms of settling and re-arms the capture 300 ms later.
#include "encoder.h"

#include "chip_lib.h"
#include "itmr.h"
#include "timcap.h"

#define ENC_SETTLE_MS 100
#define ENC_HOLD_OFF_MS 300

static PORT_InitTypeDef PortInit;
static volatile uint32_t CurEncCnt;
static uint32_t OldEncCnt;
static volatile uint8_t FirstLevelChange;
static volatile uint32_t TimerWait;

void encoder_Init(void) {
  RST_CLK_PCLKcmd(RST_CLK_PCLK_RST_CLK | RST_CLK_PCLK_PORTA, ENABLE);
  PORT_StructInit(&PortInit);
  PortInit.PORT_Pin = PORT_Pin_12;
  PortInit.PORT_OE = PORT_OE_IN;
  PortInit.PORT_FUNC = PORT_FUNC_PORT;
  PortInit.PORT_MODE = PORT_MODE_DIGITAL;
  PortInit.PORT_SPEED = PORT_SPEED_MAXFAST;
  PortInit.PORT_PULL_DOWN = PORT_PULL_DOWN_ON;
  PORT_Init(MDR_PORTA, &PortInit);
  timcap4_Init();
  CurEncCnt = 0;
  OldEncCnt = 0;
}

void encoder_IRQProc(void) {
  timcap4_DeInit();
  FirstLevelChange = 1;
  TimerWait = itmr_GetTick();
  if (PORT_ReadInputDataBit(MDR_PORTA, PORT_Pin_12)) {
    if (CurEncCnt < ENC_MAX_VALUE) CurEncCnt = CurEncCnt + 1;
  } else {
    if (CurEncCnt > ENC_MIN_VALUE) CurEncCnt = CurEncCnt - 1;
  }
}

uint8_t encoder_GetValue(uint32_t* enc) {
  static uint8_t state;
  uint8_t res = 0;
  switch (state) {
    case 0:
      if (FirstLevelChange) state = 1;
      break;
    case 1:
      if (itmr_IsTime(TimerWait, ENC_SETTLE_MS)) {
        if (CurEncCnt != OldEncCnt) {
          OldEncCnt = CurEncCnt;
          *enc = OldEncCnt;
          TimerWait = itmr_GetTick();
          res = 1;
        }
        state = 2;
      }
      break;
    default:
      if (itmr_IsTime(TimerWait, ENC_HOLD_OFF_MS)) {
        state = 0;
        FirstLevelChange = 0;
        timcap4_Init();
      }
      break;
  }
  return res;
}

uint32_t encoder_GetMax(void) { return ENC_MAX_VALUE; }
