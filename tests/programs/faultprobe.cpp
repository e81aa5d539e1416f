// Test program: makes the fault that backup register REG_05 names, after
// starting a 10 ms watchdog; REG_06 counts the starts, REG_07 counts faulting
// operations that completed (none should). ARMv6-M faults on each of them.
//   1 word load from an odd address        2 halfword store to an odd address
//   3 load through a null pointer          4 store to flash
//   5 call to an address where nothing is  6 undefined instruction
//   7 a fault with the stack outside RAM, so that HardFault cannot be entered
//   8 load from a bus window where no block is
// The ARM image is for the ARM engine only: on the host these would be host faults.
#include "chip_lib.h"

static uint32_t words[2];

extern "C" {
__attribute__((noinline)) uint32_t fault_OddLoad(uint32_t addr) { return *reinterpret_cast<volatile uint32_t*>(addr); }
__attribute__((noinline)) void fault_OddStore(uint32_t addr) { *reinterpret_cast<volatile uint16_t*>(addr) = 0x55AA; }
__attribute__((noinline)) uint32_t fault_UnmappedLoad(uint32_t addr) {
  return *reinterpret_cast<volatile uint32_t*>(addr);
}
__attribute__((noinline)) void fault_FlashStore(uint32_t addr) { *reinterpret_cast<volatile uint32_t*>(addr) = 1; }
__attribute__((noinline)) void fault_Call(uint32_t addr) { reinterpret_cast<void (*)()>(addr)(); }
__attribute__((noinline)) void fault_Undefined(void) { __builtin_trap(); }
__attribute__((noinline)) uint32_t fault_DeepStack(void) {
  // More than the whole RAM: the first store lands below it.
  volatile uint8_t big[40 * 1024];
  big[0] = 1;
  return big[0];
}
}

int main(void) {
  RST_CLK_PCLKcmd(RST_CLK_PCLK_BKP | RST_CLK_PCLK_IWDG, ENABLE);
  MDR_BKP->REG_06 = MDR_BKP->REG_06 + 1;
  IWDG_WriteAccessEnable();
  IWDG_SetPrescaler(IWDG_Prescaler_4);
  IWDG_SetReload(99);
  IWDG_Enable();
  const uint32_t odd = reinterpret_cast<uintptr_t>(words) + 1;
  switch (MDR_BKP->REG_05) {
    case 1: words[0] = fault_OddLoad(odd); break;
    case 2: fault_OddStore(odd); break;
    case 3: words[0] = fault_UnmappedLoad(0); break;
    case 4: fault_FlashStore(0x0801F000); break;
    case 5: fault_Call(0x10000001); break;
    case 6: fault_Undefined(); break;
    case 7: words[0] = fault_DeepStack(); break;
    case 8: words[0] = fault_UnmappedLoad(0x3F000000); break;
    default: break;
  }
  MDR_BKP->REG_07 = MDR_BKP->REG_07 + 1;
  for (;;) __NOP();
}
