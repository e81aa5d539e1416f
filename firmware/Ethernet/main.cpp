// Ethernet demonstration: clocks, ports, tick, controller; announces itself
// with three ARP requests and then answers ARP and ping, with the PHY's
// link indications on two LEDs. A dead crystal, PLL or PHY halts it in a
// fixed LED state (eth_Halt) instead of waiting for ever.
#include "chip_lib.h"
#include "clk.h"
#include "eth.h"
#include "eth_drv.h"
#include "eth_demo.h"
#include "itmr.h"

unsigned PLL_Mul = 5;

// Polls of a ready flag before an oscillator counts as dead; at the 8 MHz
// the core runs on before the switch this is far beyond any start-up time.
#define CLK_READY_POLLS 0x40000u

static bool WaitStatus(uint32_t mask) {
  for (uint32_t i = 0; i < CLK_READY_POLLS; i++)
    if ((MDR_RST_CLK->CLOCK_STATUS & mask) == mask) return true;
  return false;
}

bool clock_cfg(void) {
  MDR_RST_CLK->PER_CLOCK |= 1u << 27;
  MDR_BKP->REG_0E |= 0x3F;
  MDR_RST_CLK->HS_CONTROL = RST_CLK_HS_CONTROL_HSE_ON | RST_CLK_HS_CONTROL_HSE_ON2;
  if (!WaitStatus(RST_CLK_CLOCK_STATUS_HSE_RDY | RST_CLK_CLOCK_STATUS_HSE_RDY2)) return false;
  MDR_RST_CLK->CPU_CLOCK = 2;
  MDR_RST_CLK->PLL_CONTROL = RST_CLK_PLL_CONTROL_PLL_CPU_ON | (PLL_Mul << RST_CLK_PLL_CONTROL_PLL_CPU_MUL_Pos);
  if (!WaitStatus(RST_CLK_CLOCK_STATUS_PLL_CPU_RDY)) return false;
  MDR_RST_CLK->PER_CLOCK |= 1u << 3;
  MDR_EEPROM->CMD = 4u << EEPROM_CMD_DELAY_Pos;
  MDR_RST_CLK->PER_CLOCK &= ~(1u << 3);
  MDR_RST_CLK->CPU_CLOCK |= 0x106;
  MDR_RST_CLK->ETH_CLOCK = 0x39000000;
  MDR_RST_CLK->PER_CLOCK |= 0x22204040;
  MDR_RST_CLK->TIM_CLOCK = RST_CLK_TIM_CLOCK_TIM1_CLK_EN;
  MDR_RST_CLK->UART_CLOCK = RST_CLK_UART_CLOCK_UART1_CLK_EN;
  return true;
}

void InPortConfig(void) { MDR_PORTF->ANALOG &= 0xFFFC; }

void OutPortConfig(void) {
  MDR_PORTA->OE |= 0x2200;
  MDR_PORTA->ANALOG |= 0x2200;
  MDR_PORTA->PWR |= 0x0C0C0000;
  MDR_PORTA->FUNC = MDR_PORTA->FUNC;
  MDR_PORTE->OE |= 0x00C0;
  MDR_PORTE->ANALOG |= 0x00C0;
  MDR_PORTE->PWR |= 0x0000F000;
  MDR_PORTE->FUNC = MDR_PORTE->FUNC;
}

void eth_Halt(void) {
  MDR_RST_CLK->PER_CLOCK |= (1u << 21) | (1u << 25);
  OutPortConfig();
  MDR_PORTA->SETTX = 0x2200;
  MDR_PORTE->SETTX = 0x00C0;
  for (;;) __WFI();
}

// The program uses no system exception: one that comes anyway stops here,
// as HardFault and every interrupt without a handler do.
extern "C" void Stop_Handler(void) {
  for (;;) __NOP();
}
extern "C" void NMI_Handler(void) __attribute__((alias("Stop_Handler")));
extern "C" void SVC_Handler(void) __attribute__((alias("Stop_Handler")));
extern "C" void PendSV_Handler(void) __attribute__((alias("Stop_Handler")));
extern "C" void SysTick_Handler(void) __attribute__((alias("Stop_Handler")));

int main(void) {
  if (!clock_cfg()) eth_Halt();
  InPortConfig();
  OutPortConfig();
  itmr_Init();
  ethernet_MACConfig();
  uint32_t stime = itmr_GetTick();
  for (;;) {
    eth_FrameProcessing();
    if (itmr_IsTime(stime, 1000)) {
      ethernet_PHYState();
      stime = itmr_GetTick();
    }
  }
}
