// PS/2 mouse. Host to device: request to send (data low, clock low for
// 200 us, clock released), then each bit put on the data line while the
// mouse holds the clock low, odd parity last. Device to host: the
// first 32 bits of a packet (three 11-bit frames without the last stop bit)
// assembled on falling clock edges; a start bit seen as 1 resynchronises.
#include "mouse.h"

#include "chip_lib.h"
#include "disp.h"
#include "itmr.h"
#include "misc.h"
#include "timcap.h"

#define KB_CLK_SET PORT_WriteBit(MDR_PORTE, PORT_Pin_5, Bit_SET)
#define KB_CLK_RESET PORT_WriteBit(MDR_PORTE, PORT_Pin_5, Bit_RESET)
#define KB_DATA_SET PORT_WriteBit(MDR_PORTE, PORT_Pin_8, Bit_SET)
#define KB_DATA_RESET PORT_WriteBit(MDR_PORTE, PORT_Pin_8, Bit_RESET)

#define PACKET_BITS 32
#define FRAME2_START 11
#define RTS_POLLS 200
// A mouse clocks a bit every 60-100 us; this long without an edge means it stopped.
#define EDGE_TIMEOUT_MS 2
#define INIT_PAUSE_MS 200

static PORT_InitTypeDef PORT_InitStructure;
static volatile uint8_t bit_pos;
static volatile int32_t ch;
static volatile int32_t mouse_data;
static volatile uint8_t mouse_data_first;
static volatile uint8_t mouse_data_X;
static volatile uint8_t mouse_data_Y;
static uint8_t LastXPos, LastYPos;
static int32_t CurXPos, CurYPos;
static int32_t CurXChPos, CurYChPos;

static void LinesSetUp(uint16_t pins, PORT_OE_TypeDef oe) {
  PORT_InitStructure.PORT_Pin = pins;
  PORT_InitStructure.PORT_OE = oe;
  PORT_InitStructure.PORT_FUNC = PORT_FUNC_PORT;
  PORT_InitStructure.PORT_MODE = PORT_MODE_DIGITAL;
  PORT_InitStructure.PORT_SPEED = PORT_SPEED_MAXFAST;
  PORT_InitStructure.PORT_PULL_UP = PORT_PULL_UP_OFF;
  PORT_InitStructure.PORT_PULL_DOWN = PORT_PULL_DOWN_OFF;
  PORT_Init(MDR_PORTE, &PORT_InitStructure);
}

// Both lines driven high. The latches are set first, so that switching
// the pins to outputs does not pull the lines low for a moment (the mouse
// would take that for an inhibit).
static void LinesHigh(void) {
  KB_CLK_SET;
  KB_DATA_SET;
  LinesSetUp(PORT_Pin_5 | PORT_Pin_8, PORT_OE_OUT);
}

// Both lines let go: the pull-ups hold them high, the mouse may pull them low.
static void LinesRelease(void) { LinesSetUp(PORT_Pin_5 | PORT_Pin_8, PORT_OE_IN); }

static uint8_t ClockLine(void) { return PORT_ReadInputDataBit(MDR_PORTE, PORT_Pin_5); }

// Waits while the clock line reads `level`; 0 when the mouse stopped clocking.
static uint8_t WaitClockWhile(uint8_t level) {
  const uint32_t stime = itmr_GetTick();
  while (ClockLine() == level)
    if (itmr_IsTime(stime, EDGE_TIMEOUT_MS)) return 0;
  return 1;
}

void mouse_Init(void) {
  RST_CLK_PCLKcmd(RST_CLK_PCLK_RST_CLK | RST_CLK_PCLK_PORTE, ENABLE);
  LinesHigh();
  CurXPos = disp_XPixel() / 2;
  CurYPos = disp_YPixel() / 2;
  disp_CharPosition(CurXPos, CurYPos, &CurXChPos, &CurYChPos);
}

// Clocks out the data bits and the odd parity bit of cmd; 0 when the mouse
// stopped clocking. Each bit goes out as soon as the mouse has pulled the
// clock low and so has the whole low time to settle; the mouse takes it as
// it lets the clock rise.
static uint8_t send_cmd(uint8_t cmd) {
  static uint8_t parity = 1;
  static uint8_t bit_pos;
  uint8_t ok = 1;
  for (bit_pos = 0; bit_pos < 8 && ok; bit_pos++) {
    const uint8_t bit = (cmd >> bit_pos) & 1;
    ok = WaitClockWhile(1);
    if (!ok) break;
    PORT_WriteBit(MDR_PORTE, PORT_Pin_8, bit ? Bit_SET : Bit_RESET);
    if (bit) parity ^= 1;
    ok = WaitClockWhile(0);
  }
  if (ok) ok = WaitClockWhile(1);
  if (ok) {
    PORT_WriteBit(MDR_PORTE, PORT_Pin_8, parity ? Bit_SET : Bit_RESET);
    ok = WaitClockWhile(0);
  }
  parity = 1;
  LinesRelease();  // the released data line is the stop bit
  return ok;
}

uint8_t mouse_SendRequest(uint8_t cmd) {
  NVIC_DisableIRQ(TIMER1_IRQn);
  LinesHigh();
  delay(DELAY_100US);
  KB_DATA_RESET;
  delay(DELAY_100US);
  KB_CLK_RESET;
  delay(DELAY_100US);
  delay(DELAY_100US);
  LinesSetUp(PORT_Pin_5, PORT_OE_IN);  // clock released; data stays low as the start bit
  uint8_t polls = 0;
  while (ClockLine() && polls < RTS_POLLS) polls++;
  if (polls >= RTS_POLLS) {
    LinesRelease();
    return 0;
  }
  return send_cmd(cmd);
}

uint8_t mouse_Initialize(void) {
  static const uint8_t Commands[] = {CMD_RESET, CMD_ENABLE, CMD_SET_RATE, 10, CMD_SET_RESOLUTION, 1};
  uint8_t res = 0;
  mouse_Init();
  for (unsigned i = 0; i < sizeof(Commands); i++) {
    res = mouse_SendRequest(Commands[i]);
    itmr_Delay(INIT_PAUSE_MS);
  }
  timcap1_Init();
  return res;
}

void mouse_IRQProc(void) {
  if (PORT_ReadInputDataBit(MDR_PORTE, PORT_Pin_8) && bit_pos < PACKET_BITS) ch = ch | (int32_t)(1u << bit_pos);
  bit_pos = bit_pos + 1;
  const uint32_t starts = (uint32_t)ch & ((1u << 0) | (1u << FRAME2_START));
  if (bit_pos == PACKET_BITS && starts == 0) {
    bit_pos = 0;
    mouse_data = ch;
    mouse_data_first = (uint8_t)(((uint32_t)ch >> 1) & 0xFF);
    mouse_data_X = (uint8_t)(((uint32_t)ch >> 12) & 0xFF);
    mouse_data_Y = (uint8_t)(((uint32_t)ch >> 23) & 0xFF);
    ch = 0;
  } else if (starts != 0) {
    // A start bit read as 1: out of step. Start again after the rest of this burst.
    bit_pos = 0;
    ch = 0;
    delay(DELAY_100US);
  }
}

uint8_t mouse_GetState(TMousePos* state) { return mouse_data_first != 0; }

// Adds a movement byte (two's complement) to a coordinate, kept within 0..max.
static int32_t Move(int32_t pos, uint8_t delta, int32_t max) {
  pos += (int8_t)delta;
  if (pos < 0) pos = 0;
  if (pos > max) pos = max;
  return pos;
}

TMousePos mouse_GetPos(void) {
  TMousePos pos = {0, 0, 0, 0, 0};
  timcap1_DeInit();
  const uint8_t mstat = mouse_data_first;
  const uint8_t MsX = mouse_data_X;
  const uint8_t MsY = mouse_data_Y;
  mouse_data_first = 0;
  mouse_data_X = 0;
  mouse_data_Y = 0;
  if (mstat != 0) {
    if (MsX != LastXPos) {
      LastXPos = MsX;
      CurXPos = Move(CurXPos, MsX, disp_XPixel());
    }
    if (MsY != LastYPos) {
      LastYPos = MsY;
      CurYPos = Move(CurYPos, MsY, disp_YPixel());
    }
    disp_CharPosition(CurXPos, CurYPos, &CurXChPos, &CurYChPos);
    pos.L = mstat & 1;
    pos.R = (mstat >> 1) & 1;
    pos.M = (mstat >> 2) & 1;
  }
  timcap1_Init();
  pos.x = (uint32_t)CurXChPos;
  pos.y = (uint32_t)CurYChPos;
  return pos;
}
