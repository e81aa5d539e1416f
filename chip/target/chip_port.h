// Register access and core intrinsics for the ARM target: plain volatile memory.
#pragma once
#include <stdint.h>

template <typename T>
using chip_reg = volatile T;

typedef chip_reg<uint32_t> chip_reg32;
typedef chip_reg<uint16_t> chip_reg16;
typedef chip_reg<uint8_t> chip_reg8;

// The millisecond counter is written by an interrupt; one aligned load reads it.
static inline uint32_t chip_TickLoad(const volatile uint32_t* p) { return *p; }

static inline void __NOP(void) { __asm volatile("nop"); }
static inline void __disable_irq(void) { __asm volatile("cpsid i" ::: "memory"); }
static inline void __enable_irq(void) { __asm volatile("cpsie i" ::: "memory"); }
static inline void __WFI(void) { __asm volatile("wfi"); }
static inline void __DSB(void) { __asm volatile("dsb 0xF" ::: "memory"); }
static inline void __ISB(void) { __asm volatile("isb 0xF" ::: "memory"); }
static inline uint32_t __get_PRIMASK(void) {
  uint32_t r;
  __asm volatile("mrs %0, primask" : "=r"(r));
  return r;
}
