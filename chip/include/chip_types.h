// Types shared by the register map and the peripheral library.
#pragma once
#include <stdint.h>
#include "chip_port.h"

typedef enum { DISABLE = 0, ENABLE = 1 } FunctionalState;
typedef enum { RESET = 0, SET = 1 } FlagStatus, ITStatus, BitStatus;
typedef enum { ERROR = 0, SUCCESS = 1 } ErrorStatus;

#define CHIP_PERIPH_BASE 0x40000000u
// A block whose clock gate is bit n of PER_CLOCK sits at 0x40000000 + n * 0x8000.
#define CHIP_GATE_BASE(n) (CHIP_PERIPH_BASE + (uint32_t)(n) * 0x8000u)
