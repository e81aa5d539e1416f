// Reset handler and vector table of the ARM image: copies .data from flash,
// clears .bss, runs constructors and calls main.
#include <stdint.h>
#include "chip_port.h"

extern uint32_t _sidata, _sdata, _edata, _sbss, _ebss, _estack;
extern "C" void __libc_init_array(void);
int main();

extern "C" void Reset_Handler(void);
#include "../default_handlers.inc"

typedef void (*Vector)(void);

extern "C" __attribute__((section(".isr_vector"), used)) Vector const g_vectors[48] = {
    reinterpret_cast<Vector>(&_estack),
    Reset_Handler,
    NMI_Handler,
    HardFault_Handler,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    SVC_Handler,
    nullptr,
    nullptr,
    PendSV_Handler,
    SysTick_Handler,
#define CHIP_VECTOR(name) name,
#include "../vector_list.inc"
#undef CHIP_VECTOR
};

extern "C" void Reset_Handler(void) {
  uint32_t* src = &_sidata;
  for (uint32_t* dst = &_sdata; dst < &_edata;) *dst++ = *src++;
  for (uint32_t* dst = &_sbss; dst < &_ebss;) *dst++ = 0;
  __libc_init_array();
  main();
  for (;;) __NOP();
}
