// General-purpose ports A-F: gates 21-25 and 29.
#pragma once
#include "chip_types.h"

typedef struct {
  chip_reg32 RXTX;    // 0x00 pin levels in, output latch out
  chip_reg32 OE;      // 0x04 1 = output
  chip_reg32 FUNC;    // 0x08 two bits a pin: port, main, alternate, override
  chip_reg32 ANALOG;  // 0x0C 1 = digital
  chip_reg32 PULL;    // 0x10 low half pull-down, high half pull-up
  chip_reg32 PD;      // 0x14 low half open drain, high half Schmitt trigger
  chip_reg32 PWR;     // 0x18 two bits a pin: output off, slow, fast, max fast
  chip_reg32 GFEN;    // 0x1C input glitch filter
  chip_reg32 SETTX;   // 0x20 write 1 sets latch bits
  chip_reg32 CLRTX;   // 0x24 write 1 clears latch bits
  chip_reg32 RDTX;    // 0x28 output latch
} MDR_PORT_TypeDef;
static_assert(sizeof(MDR_PORT_TypeDef) == 0x2C);

#define PORTA_GATE 21u
#define PORTB_GATE 22u
#define PORTC_GATE 23u
#define PORTD_GATE 24u
#define PORTE_GATE 25u
#define PORTF_GATE 29u
#define MDR_PORTA_BASE CHIP_GATE_BASE(PORTA_GATE)
#define MDR_PORTB_BASE CHIP_GATE_BASE(PORTB_GATE)
#define MDR_PORTC_BASE CHIP_GATE_BASE(PORTC_GATE)
#define MDR_PORTD_BASE CHIP_GATE_BASE(PORTD_GATE)
#define MDR_PORTE_BASE CHIP_GATE_BASE(PORTE_GATE)
#define MDR_PORTF_BASE CHIP_GATE_BASE(PORTF_GATE)
#define MDR_PORTA ((MDR_PORT_TypeDef*)MDR_PORTA_BASE)
#define MDR_PORTB ((MDR_PORT_TypeDef*)MDR_PORTB_BASE)
#define MDR_PORTC ((MDR_PORT_TypeDef*)MDR_PORTC_BASE)
#define MDR_PORTD ((MDR_PORT_TypeDef*)MDR_PORTD_BASE)
#define MDR_PORTE ((MDR_PORT_TypeDef*)MDR_PORTE_BASE)
#define MDR_PORTF ((MDR_PORT_TypeDef*)MDR_PORTF_BASE)
