// PS/2 keyboard: 11-bit frames (start, 8 data bits LSB first, parity, stop)
// assembled on falling clock edges, only the data bits kept; translation of
// scan code set 2 with shift, break (0xF0) and extended (0xE0) prefixes.
#include "keyboard.h"

#include "cb.h"
#include "chip_lib.h"
#include "timcap.h"

// Turns the keyboard's serial bits into key codes in two stages joined by KeyCBIn.
// keyboard_IRQProc builds one byte from successive calls and queues it; keyboard_GetKey takes at
// most one byte per call and translates it, carrying prefixes and shift over to later calls in
// KBState, ShiftOn and IgnoreNext. A result of 0 therefore means no key yet, not an empty buffer.
// Buffer accesses outside the interrupt routine are bracketed by TIM1_LOCK and TIM1_UNLOCK.
#define BUF_SIZE 128
#define FRAME_BITS 11

#define SC_EXTENDED 0xE0
#define SC_BREAK 0xF0
#define SC_LSHIFT 0x12
#define SC_RSHIFT 0x59

#define KB_WAIT_BYTE 0        // a plain byte
#define KB_WAIT_BYTE_SHIFT 1  // a break while shift is down: the next byte ends a key
#define KB_WAIT_MULTU_BYTE 2  // after 0xE0: an extended code

typedef struct {
  uint8_t scan;
  uint8_t plain;
  uint8_t shifted;
} TKeyCode;

static const TKeyCode PlainKeys[] = {
    {0x1C, 'a', 'A'}, {0x32, 'b', 'B'}, {0x21, 'c', 'C'}, {0x23, 'd', 'D'}, {0x24, 'e', 'E'},
    {0x2B, 'f', 'F'}, {0x34, 'g', 'G'}, {0x33, 'h', 'H'}, {0x43, 'i', 'I'}, {0x3B, 'j', 'J'},
    {0x42, 'k', 'K'}, {0x4B, 'l', 'L'}, {0x3A, 'm', 'M'}, {0x31, 'n', 'N'}, {0x44, 'o', 'O'},
    {0x4D, 'p', 'P'}, {0x15, 'q', 'Q'}, {0x2D, 'r', 'R'}, {0x1B, 's', 'S'}, {0x2C, 't', 'T'},
    {0x3C, 'u', 'U'}, {0x2A, 'v', 'V'}, {0x1D, 'w', 'W'}, {0x22, 'x', 'X'}, {0x35, 'y', 'Y'},
    {0x1A, 'z', 'Z'},
    {0x16, '1', '!'}, {0x1E, '2', '@'}, {0x26, '3', '#'}, {0x25, '4', '$'}, {0x2E, '5', '%'},
    {0x36, '6', '^'}, {0x3D, '7', '&'}, {0x3E, '8', '*'}, {0x46, '9', '('}, {0x45, '0', ')'},
    {0x41, ',', '<'}, {0x49, '.', '>'}, {0x4A, '/', '?'}, {0x4E, '-', '_'}, {0x55, '=', '+'},
    {0x29, ' ', ' '},
    {0x5A, KEY_ENTER, KEY_ENTER}, {0x66, KEY_BACKSPACE, KEY_BACKSPACE}, {0x76, KEY_ESC, KEY_ESC},
    // Keypad: the same with or without shift.
    {0x70, '0', '0'}, {0x69, '1', '1'}, {0x72, '2', '2'}, {0x7A, '3', '3'}, {0x6B, '4', '4'},
    {0x73, '5', '5'}, {0x74, '6', '6'}, {0x6C, '7', '7'}, {0x75, '8', '8'}, {0x7D, '9', '9'},
    {0x79, '+', '+'}, {0x7B, '-', '-'}, {0x7C, '*', '*'}, {0x71, KEY_DELETE, KEY_DELETE},
};

static const TKeyCode ExtendedKeys[] = {
    {0x75, KEY_UP, KEY_UP},       {0x72, KEY_DOWN, KEY_DOWN},     {0x6B, KEY_LEFT, KEY_LEFT},
    {0x74, KEY_RIGTH, KEY_RIGTH}, {0x5A, KEY_ENTER, KEY_ENTER},   {0x4A, '/', '/'},
    {0x71, KEY_DELETE, KEY_DELETE},
};

static PORT_InitTypeDef PortInit;
static TCB KeyCBIn;
static char KeyBuf[BUF_SIZE];
static uint8_t KBState = KB_WAIT_BYTE;
static uint8_t ShiftOn;
// Results still to be discarded, counting that of the break byte itself, hence the 2. For 0xF0
// 0x1C the first call sets 2 and leaves 1; the next finds 'a', returns 0 and leaves 0. Polls with
// no byte return earlier and use up nothing.
static uint8_t IgnoreNext;

void keyboard_Init(void) {
  RST_CLK_PCLKcmd(RST_CLK_PCLK_RST_CLK | RST_CLK_PCLK_PORTE, ENABLE);
  PORT_StructInit(&PortInit);
  PortInit.PORT_Pin = PORT_Pin_8;
  PortInit.PORT_OE = PORT_OE_IN;
  PortInit.PORT_FUNC = PORT_FUNC_PORT;
  PortInit.PORT_MODE = PORT_MODE_DIGITAL;
  PortInit.PORT_SPEED = PORT_SPEED_MAXFAST;
  PORT_Init(MDR_PORTE, &PortInit);
  timcap1_Init();
  // The capture may already be running here; until cb_Init the zeroed buffer has no capacity and
  // refuses bytes.
  TIM1_LOCK();
  cb_Init(&KeyCBIn, KeyBuf, BUF_SIZE);
  TIM1_UNLOCK();
}

void keyboard_IRQProc(void) {
  static uint8_t bit_pos;
  static uint16_t ch;
  if (PORT_ReadInputDataBit(MDR_PORTE, PORT_Pin_8)) ch |= (uint16_t)(1u << bit_pos);
  bit_pos++;
  if (bit_pos == FRAME_BITS) {
    bit_pos = 0;
    // The start bit sits in bit 0, parity and stop in bits 9 and 10. Scan code 0x1C arrives as
    // 0x438; shifted right it is 0x21C, and the mask leaves 0x1C.
    cb_AddByte(&KeyCBIn, (char)((ch >> 1) & 0xFF));  // refused when the buffer is full
    ch = 0;
  }
}

// The oldest buffered byte, or 0 when there is none.
static uint8_t GetByte(void) {
  char b = 0;
  TIM1_LOCK();
  if (!cb_GetByte(&KeyCBIn, &b)) b = 0;
  TIM1_UNLOCK();
  return (uint8_t)b;
}

static uint8_t Lookup(const TKeyCode* table, unsigned count, uint8_t scan, uint8_t shift) {
  for (unsigned i = 0; i < count; i++)
    if (table[i].scan == scan) return shift ? table[i].shifted : table[i].plain;
  return 0;
}

uint8_t keyboard_GetKey(void) {
  uint8_t key = 0;
  uint8_t b = GetByte();
  if (b == 0) return 0;
  switch (KBState) {
    case KB_WAIT_BYTE:
      if (b == SC_EXTENDED) {
        KBState = KB_WAIT_MULTU_BYTE;
      } else if (b == SC_BREAK) {
        if (ShiftOn)
          KBState = KB_WAIT_BYTE_SHIFT;
        else
          IgnoreNext = 2;
      } else if (b == SC_LSHIFT || b == SC_RSHIFT) {
        ShiftOn = 1;
      } else {
        key = Lookup(PlainKeys, sizeof(PlainKeys) / sizeof(PlainKeys[0]), b, ShiftOn);
      }
      break;
    case KB_WAIT_BYTE_SHIFT:
      // Any other released key leaves shift on, so capitals continue until a shift code follows
      // the break.
      if (b == SC_LSHIFT || b == SC_RSHIFT) ShiftOn = 0;
      KBState = KB_WAIT_BYTE;
      break;
    default:  // KB_WAIT_MULTU_BYTE
      // The code after 0xE0 0xF0 is read as a plain byte, so its result must be discarded: 0x75
      // would otherwise give the keypad '8' when the up arrow is released.
      if (b == SC_BREAK)
        IgnoreNext = 2;
      else
        key = Lookup(ExtendedKeys, sizeof(ExtendedKeys) / sizeof(ExtendedKeys[0]), b, 0);
      KBState = KB_WAIT_BYTE;
      break;
  }
  if (IgnoreNext) {
    IgnoreNext--;
    key = 0;
  }
  return key;
}
