// NVIC and SCB access functions of the core.
#include "reg_core.h"

namespace {
// Only register 0 of each bank is used, so irq must be 0 to 31; a negative number would alias, as
// -1 gives bit 31.
constexpr uint32_t Bit(IRQn_Type irq) { return 1u << (static_cast<uint32_t>(irq) & 0x1Fu); }
constexpr uint32_t Shift(IRQn_Type irq) { return (static_cast<uint32_t>(irq) & 3u) * 8u; }
}  // namespace

// A plain store is enough, because zero bits written to the set and clear registers leave the
// other interrupts as they are.
void NVIC_EnableIRQ(IRQn_Type irq) { NVIC->ISER[0] = Bit(irq); }
void NVIC_DisableIRQ(IRQn_Type irq) { NVIC->ICER[0] = Bit(irq); }
uint32_t NVIC_GetPendingIRQ(IRQn_Type irq) { return (NVIC->ISPR[0] & Bit(irq)) ? 1u : 0u; }
void NVIC_SetPendingIRQ(IRQn_Type irq) { NVIC->ISPR[0] = Bit(irq); }
void NVIC_ClearPendingIRQ(IRQn_Type irq) { NVIC->ICPR[0] = Bit(irq); }

void NVIC_SetPriority(IRQn_Type irq, uint32_t priority) {
  const uint32_t value = (priority << (8 - NVIC_PRIO_BITS)) & 0xFFu;
  // The low four bits less 8 give the handler's byte: SVCall, -5, becomes 11 - 8 = 3, so word 0,
  // shift 24.
  if (irq < 0) {
    // SVCall sits in SHPR2, PendSV and SysTick in SHPR3; each is the top byte pair.
    const uint32_t idx = ((static_cast<uint32_t>(irq) & 0xFu) - 8u) >> 2;
    const uint32_t sh = Shift(irq);
    SCB->SHP[idx] = (SCB->SHP[idx] & ~(0xFFu << sh)) | (value << sh);
    return;
  }
  // Four priorities share a word: irq 6 uses word 1, shift 16.
  const uint32_t idx = static_cast<uint32_t>(irq) >> 2;
  const uint32_t sh = Shift(irq);
  NVIC->IP[idx] = (NVIC->IP[idx] & ~(0xFFu << sh)) | (value << sh);
}

uint32_t NVIC_GetPriority(IRQn_Type irq) {
  if (irq < 0) {
    const uint32_t idx = ((static_cast<uint32_t>(irq) & 0xFu) - 8u) >> 2;
    return ((SCB->SHP[idx] >> Shift(irq)) & 0xFFu) >> (8 - NVIC_PRIO_BITS);
  }
  return ((NVIC->IP[static_cast<uint32_t>(irq) >> 2] >> Shift(irq)) & 0xFFu) >> (8 - NVIC_PRIO_BITS);
}

void NVIC_SystemReset(void) {
  __DSB();
  // The core ignores an AIRCR write without the key. The barrier before it lets earlier stores
  // finish, and the loop holds the CPU until the reset takes effect.
  SCB->AIRCR = SCB_AIRCR_VECTKEY | SCB_AIRCR_SYSRESETREQ;
  __DSB();
  for (;;) __NOP();
}
