// UART settings: four selectors for UART1's line. Each confirmed edit
// re-initialises the UART with the whole record at once; a cancelled one
// leaves the UART alone. Nothing is kept over a reset.
#include "chip_lib.h"
#include "console.h"
#include "uart.h"
#include "wnds.h"

// The values follow the row order of ElemTable, because EventProc compares UartWnd.cur_elem with
// them. Moving a row without its name here would store one selector's choice in another setting.
enum { UE_SPEED, UE_DATA_BITS, UE_PARITY, UE_STOP };

#define SPEED_SEL_CNT 6
#define DATA_BITS_SEL_CNT 4
#define PAR_SEL_CNT 5
#define STOP_SEL_CNT 2

// Selector texts and the setting each position stands for; a code not in
// a table maps to its default position, a position out of range to its code.
static const char* const SpeedText[SPEED_SEL_CNT] = {"4800", "9600", "19200", "38400", "57600", "115200"};
// Parallel to SpeedText: index 5 is "115200" on screen and 115200 here, so an entry has to be
// added at the same index in both. 115200 does not fit in 16 bits, hence the wider element type.
static const unsigned int SpeedCode[SPEED_SEL_CNT] = {4800, 9600, 19200, 38400, 57600, 115200};
static const char* const DataBitsText[DATA_BITS_SEL_CNT] = {"5", "6", "7", "8"};
static const unsigned int DataBitsCode[DATA_BITS_SEL_CNT] = {UART_WordLength5b, UART_WordLength6b,
                                                             UART_WordLength7b, UART_WordLength8b};
static const char* const ParText[PAR_SEL_CNT] = {"нет", "чет", "нечет", "0", "1"};
static const unsigned int ParCode[PAR_SEL_CNT] = {UART_Parity_No, UART_Parity_Even, UART_Parity_Odd, UART_Parity_0,
                                                  UART_Parity_1};
static const char* const StopText[STOP_SEL_CNT] = {"1", "2"};
static const unsigned int StopCode[STOP_SEL_CNT] = {UART_StopBits1, UART_StopBits2};

// Positions, not codes: 1 is 9600, 3 is eight data bits, the two zeros are no parity and one stop
// bit. An entry inserted before one of them shifts what it selects.
#define SPEED_DEF_POS 1
#define DATA_BITS_DEF_POS 3
#define PAR_DEF_POS 0
#define STOP_DEF_POS 0

static TWESelector selSpeed = {SpeedText, SPEED_SEL_CNT, SPEED_DEF_POS, 0};
static TWESelector selDataBits = {DataBitsText, DATA_BITS_SEL_CNT, DATA_BITS_DEF_POS, 0};
static TWESelector selPar = {ParText, PAR_SEL_CNT, PAR_DEF_POS, 0};
static TWESelector selStop = {StopText, STOP_SEL_CNT, STOP_DEF_POS, 0};

// The settings being edited.
static TUARTSettings UARTSettings;

static bool EventProc(uint32_t code, uint32_t data);

BEGIN_WE_TABLE(ElemTable)
  DEFINE_WE(WET_SELECTOR, 0, 0, 0, "Скорость: ", &selSpeed)
  DEFINE_WE(WET_SELECTOR, 0, 1, 0, "Биты данных: ", &selDataBits)
  DEFINE_WE(WET_SELECTOR, 0, 2, 0, "Четность: ", &selPar)
  DEFINE_WE(WET_SELECTOR, 0, 3, 0, "Стоп бит: ", &selStop)
END_WE_TABLE()

static TWnd UartWnd = {WND_ID_UART, ElemTable, EventProc, 0, 0, 0, false, NULL};

// Needs def_pos < cnt, since the fallback is indexed as it stands. In the speed table position 2
// gives 19200, while position 6, one past the end, gives entry 1, 9600.
static unsigned int PosToCode(const unsigned int* codes, uint32_t cnt, uint32_t pos, uint32_t def_pos) {
  return codes[pos < cnt ? pos : def_pos];
}

// A speed of 14400 matches no entry, so its selector shows position 1, 9600. The record still
// holds 14400 until that selector itself is confirmed.
static uint32_t CodeToPos(const unsigned int* codes, uint32_t cnt, unsigned int code, uint32_t def_pos) {
  for (uint32_t i = 0; i < cnt; i++)
    if (codes[i] == code) return i;
  return def_pos;
}

static unsigned int GetSpeed(uint32_t pos) { return PosToCode(SpeedCode, SPEED_SEL_CNT, pos, SPEED_DEF_POS); }
static unsigned short GetDataBits(uint32_t pos) {
  return (unsigned short)PosToCode(DataBitsCode, DATA_BITS_SEL_CNT, pos, DATA_BITS_DEF_POS);
}
static unsigned short GetParity(uint32_t pos) {
  return (unsigned short)PosToCode(ParCode, PAR_SEL_CNT, pos, PAR_DEF_POS);
}
static unsigned short GetStopBitsCnt(uint32_t pos) {
  return (unsigned short)PosToCode(StopCode, STOP_SEL_CNT, pos, STOP_DEF_POS);
}
static uint32_t GetSpeedPos(unsigned int speed) { return CodeToPos(SpeedCode, SPEED_SEL_CNT, speed, SPEED_DEF_POS); }
static uint32_t GetDataBitsPos(unsigned short bits) {
  return CodeToPos(DataBitsCode, DATA_BITS_SEL_CNT, bits, DATA_BITS_DEF_POS);
}
static uint32_t GetParityPos(unsigned short parity) { return CodeToPos(ParCode, PAR_SEL_CNT, parity, PAR_DEF_POS); }
static uint32_t GetStopBitsCntPos(unsigned short stop) {
  return CodeToPos(StopCode, STOP_SEL_CNT, stop, STOP_DEF_POS);
}

// A full draw turns the record's codes into positions; a confirmed edit turns the one edited
// position back into a code. False leaves the event to the console's own handling as well.
static bool EventProc(uint32_t code, uint32_t data) {
  if (code == WE_DRAW && data == 0) {
    // A redraw after scrolling keeps the positions being edited.
    selSpeed.cur_val = GetSpeedPos(UARTSettings.speed);
    selDataBits.cur_val = GetDataBitsPos(UARTSettings.bit_cnt);
    selPar.cur_val = GetParityPos(UARTSettings.parity);
    selStop.cur_val = GetStopBitsCntPos(UARTSettings.stop_bits);
  } else if (code == WE_EDIT_END && data != 0) {
    // A cancelled edit has had its position restored by the console.
    switch (UartWnd.cur_elem) {
      case UE_SPEED: UARTSettings.speed = GetSpeed(selSpeed.cur_val); break;
      case UE_DATA_BITS: UARTSettings.bit_cnt = GetDataBits(selDataBits.cur_val); break;
      case UE_PARITY: UARTSettings.parity = GetParity(selPar.cur_val); break;
      case UE_STOP: UARTSettings.stop_bits = GetStopBitsCnt(selStop.cur_val); break;
      default: return false;
    }
    // Stop bits go before parity here, the reverse of the rows on screen. Both are unsigned short,
    // so swapping them would still compile.
    uart_Init(UARTSettings.speed, UARTSettings.bit_cnt, UARTSettings.stop_bits, UARTSettings.parity);
  }
  return false;
}

void wnd_Uart(void) {
  // The record is filled before the window opens because the draw event derives the selector
  // positions from it.
  uart_GetSettings(&UARTSettings);
  console_OpenWnd(&UartWnd);
}
