// Port operations: per-pin set-up and bit access.
#include "lib_port.h"

namespace {
// Spreads a 16-bit pin mask to the two-bit-per-pin layout of FUNC and PWR.
uint32_t Spread2(uint32_t pins) {
  // Pins 0 and 2, mask 0x0005, give 0x33, which serves as the clear mask for those pins' fields.
  uint32_t r = 0;
  for (int i = 0; i < 16; i++)
    if (pins & (1u << i)) r |= 3u << (2 * i);
  return r;
}
// Puts the same two-bit value in the field of each selected pin: pins 0x0005 with value 2 give
// 0x22. Unselected fields stay 0, so the result can be ORed into a register cleared with Spread2.
uint32_t Repeat2(uint32_t pins, uint32_t value) {
  uint32_t r = 0;
  for (int i = 0; i < 16; i++)
    if (pins & (1u << i)) r |= (value & 3u) << (2 * i);
  return r;
}
uint32_t Put(uint32_t reg, uint32_t mask, bool on) { return on ? (reg | mask) : (reg & ~mask); }
}  // namespace

void PORT_DeInit(MDR_PORT_TypeDef* port) {
  port->ANALOG = 0;
  port->PULL = 0;
  port->OE = 0;
  port->RXTX = 0;
  port->FUNC = 0;
  port->PD = 0;
  port->PWR = 0;
  port->GFEN = 0;
}

// Applies one set of options to every pin in PORT_Pin and leaves the other pins as they were. The
// updates are read-modify-write, so an interrupt that configures the same port in between would
// have its change overwritten.
void PORT_Init(MDR_PORT_TypeDef* port, const PORT_InitTypeDef* init) {
  const uint32_t pins = init->PORT_Pin;
  const uint32_t pins2 = Spread2(pins);
  port->OE = Put(port->OE, pins, init->PORT_OE == PORT_OE_OUT);
  port->FUNC = (port->FUNC & ~pins2) | Repeat2(pins, init->PORT_FUNC);
  port->ANALOG = Put(port->ANALOG, pins, init->PORT_MODE == PORT_MODE_DIGITAL);
  // Pull-down bits fill the low half of PULL and pull-up bits the high half, which is why the mask
  // is shifted by 16. PORT_Pin must therefore fit in 16 bits.
  uint32_t pull = port->PULL;
  pull = Put(pull, pins, init->PORT_PULL_DOWN == PORT_PULL_DOWN_ON);
  pull = Put(pull, pins << 16, init->PORT_PULL_UP == PORT_PULL_UP_ON);
  port->PULL = pull;
  uint32_t pd = port->PD;
  pd = Put(pd, pins, init->PORT_PD == PORT_PD_OPEN);
  pd = Put(pd, pins << 16, init->PORT_PD_SHM == PORT_PD_SHM_ON);
  port->PD = pd;
  port->PWR = (port->PWR & ~pins2) | Repeat2(pins, init->PORT_SPEED);
  port->GFEN = Put(port->GFEN, pins, init->PORT_GFEN == PORT_GFEN_ON);
}

// Selects all pins by default, so set PORT_Pin before PORT_Init unless the whole port is meant.
void PORT_StructInit(PORT_InitTypeDef* init) {
  init->PORT_Pin = PORT_Pin_All;
  init->PORT_OE = PORT_OE_IN;
  init->PORT_PULL_UP = PORT_PULL_UP_OFF;
  init->PORT_PULL_DOWN = PORT_PULL_DOWN_OFF;
  init->PORT_PD_SHM = PORT_PD_SHM_OFF;
  init->PORT_PD = PORT_PD_DRIVER;
  init->PORT_GFEN = PORT_GFEN_OFF;
  init->PORT_FUNC = PORT_FUNC_PORT;
  init->PORT_SPEED = PORT_OUTPUT_OFF;
  init->PORT_MODE = PORT_MODE_ANALOG;
}

uint8_t PORT_ReadInputDataBit(MDR_PORT_TypeDef* port, uint32_t pin) { return (port->RXTX & pin) ? 1 : 0; }
uint32_t PORT_ReadInputData(MDR_PORT_TypeDef* port) { return port->RXTX & 0xFFFFu; }
uint32_t PORT_ReadOutputData(MDR_PORT_TypeDef* port) { return port->RDTX & 0xFFFFu; }
// The set and clear registers act on the written ones alone, so no read is needed and an interrupt
// cannot disturb the update.
void PORT_SetBits(MDR_PORT_TypeDef* port, uint32_t pins) { port->SETTX = pins; }
void PORT_ResetBits(MDR_PORT_TypeDef* port, uint32_t pins) { port->CLRTX = pins; }

void PORT_WriteBit(MDR_PORT_TypeDef* port, uint32_t pin, BitAction value) {
  if (value != Bit_RESET)
    port->SETTX = pin;
  else
    port->CLRTX = pin;
}

void PORT_Write(MDR_PORT_TypeDef* port, uint32_t value) { port->RXTX = value; }
// Starts from the output latch RDTX, since RXTX reads back pin levels and would copy those of
// input pins into the latch.
void PORT_Toggle(MDR_PORT_TypeDef* port, uint32_t pins) { port->RXTX = port->RDTX ^ pins; }
