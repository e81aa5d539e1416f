// ARMv6-M system control space: NVIC, SCB and SysTick.
#pragma once
#include "chip_types.h"

typedef enum {
  NonMaskableInt_IRQn = -14,
  HardFault_IRQn = -13,
  SVCall_IRQn = -5,
  PendSV_IRQn = -2,
  SysTick_IRQn = -1,
  MIL_STD_1553B2_IRQn = 0,
  MIL_STD_1553B1_IRQn = 1,
  USB_IRQn = 2,
  CAN1_IRQn = 3,
  CAN2_IRQn = 4,
  DMA_IRQn = 5,
  UART1_IRQn = 6,
  UART2_IRQn = 7,
  SSP1_IRQn = 8,
  BUSY_IRQn = 9,
  ARINC429R_IRQn = 10,
  POWER_IRQn = 11,
  WWDG_IRQn = 12,
  TIMER4_IRQn = 13,
  TIMER1_IRQn = 14,
  TIMER2_IRQn = 15,
  TIMER3_IRQn = 16,
  ADC_IRQn = 17,
  ETHERNET_IRQn = 18,
  SSP3_IRQn = 19,
  SSP2_IRQn = 20,
  ARINC429T1_IRQn = 21,
  ARINC429T2_IRQn = 22,
  ARINC429T3_IRQn = 23,
  ARINC429T4_IRQn = 24,
  BKP_IRQn = 27,
  EXT_INT1_IRQn = 28,
  EXT_INT2_IRQn = 29,
  EXT_INT3_IRQn = 30,
  EXT_INT4_IRQn = 31
} IRQn_Type;

#define CHIP_IRQ_COUNT 32
// Two bits give priorities 0..3, 0 the most urgent, kept at the top of each byte: priority 3 is
// stored as 0xC0.
#define NVIC_PRIO_BITS 2

// Writing 1 acts and writing 0 does nothing in the set and clear registers, so write a single bit;
// writing back a value read from ICER would disable every enabled line.
typedef struct {
  chip_reg32 ISER[1];  // 0x000
  uint32_t RESERVED0[31];
  chip_reg32 ICER[1];  // 0x080
  uint32_t RESERVED1[31];
  chip_reg32 ISPR[1];  // 0x100
  uint32_t RESERVED2[31];
  chip_reg32 ICPR[1];  // 0x180
  uint32_t RESERVED3[31];
  uint32_t RESERVED4[64];
  chip_reg32 IP[8];    // 0x300 priority bytes, top two bits used
} NVIC_Type;

typedef struct {
  chip_reg32 CPUID;  // 0x00
  chip_reg32 ICSR;   // 0x04
  uint32_t RESERVED0;
  chip_reg32 AIRCR;  // 0x0C
  chip_reg32 SCR;    // 0x10
  chip_reg32 CCR;    // 0x14
  uint32_t RESERVED1;
  chip_reg32 SHP[2]; // 0x1C SHPR2, 0x20 SHPR3
  chip_reg32 SHCSR;  // 0x24
} SCB_Type;

typedef struct {
  chip_reg32 CTRL;  // 0x00
  chip_reg32 LOAD;  // 0x04
  chip_reg32 VAL;   // 0x08
  chip_reg32 CALIB; // 0x0C
} SysTick_Type;

static_assert(__builtin_offsetof(NVIC_Type, IP) == 0x300);
static_assert(__builtin_offsetof(SCB_Type, SHCSR) == 0x24);

#define SCS_BASE 0xE000E000u
#define SysTick_BASE (SCS_BASE + 0x0010u)
#define NVIC_BASE (SCS_BASE + 0x0100u)
#define SCB_BASE (SCS_BASE + 0x0D00u)
#define NVIC ((NVIC_Type*)NVIC_BASE)
#define SCB ((SCB_Type*)SCB_BASE)
#define SysTick ((SysTick_Type*)SysTick_BASE)

// The core ignores an AIRCR write without this key in the high half, so a reset request is written
// as 0x05FA0004.
#define SCB_AIRCR_VECTKEY (0x05FAu << 16)
#define SCB_AIRCR_SYSRESETREQ (1u << 2)
#define SCB_ICSR_PENDSVSET (1u << 28)
#define SCB_ICSR_NMIPENDSET (1u << 31)

void NVIC_EnableIRQ(IRQn_Type irq);
void NVIC_DisableIRQ(IRQn_Type irq);
uint32_t NVIC_GetPendingIRQ(IRQn_Type irq);
void NVIC_SetPendingIRQ(IRQn_Type irq);
void NVIC_ClearPendingIRQ(IRQn_Type irq);
void NVIC_SetPriority(IRQn_Type irq, uint32_t priority);
uint32_t NVIC_GetPriority(IRQn_Type irq);
void NVIC_SystemReset(void);
