// UART operations: clock divider, line set-up with the baud-rate divisor,
// enables, interrupts and data.
#include "lib_uart.h"

#include "lib_rst_clk.h"

namespace {
constexpr uint32_t kLineBits =
    UART_LCR_H_PEN | UART_LCR_H_EPS | UART_LCR_H_STP2 | UART_LCR_H_FEN | UART_LCR_H_WLEN_Msk | UART_LCR_H_SPS;
constexpr uint32_t kControlBits = UART_CR_LBE | UART_CR_TXE | UART_CR_RXE | UART_CR_DTR | UART_CR_RTS | UART_CR_OUT1 |
                                  UART_CR_OUT2 | UART_CR_RTSEN | UART_CR_CTSEN;
constexpr uint32_t kMaxDivisor64 = 0xFFFFu << 6;  // 65535.0: the fraction must be 0 at the top

// HCLK as the clock controller produces it. A crystal that is not running
// leaves CPU_C1 on HSI, and a PLL that has not locked passes its input on.
uint32_t HclkHz() {
  const uint32_t cpu = MDR_RST_CLK->CPU_CLOCK;
  switch ((cpu & RST_CLK_CPU_CLOCK_HCLK_SEL_Msk) >> RST_CLK_CPU_CLOCK_HCLK_SEL_Pos) {
    case RST_CLK_CPUclkHSI: return HSI_Value;
    case RST_CLK_CPUclkLSE: return LSE_Value;
    case RST_CLK_CPUclkLSI: return LSI_Value;
    default: break;
  }
  const uint32_t status = MDR_RST_CLK->CLOCK_STATUS;
  const uint32_t hse = (status & RST_CLK_CLOCK_STATUS_HSE_RDY) ? HSE_Value : HSI_Value;
  uint32_t clk = HSI_Value;
  switch ((cpu & RST_CLK_CPU_CLOCK_CPU_C1_SEL_Msk) >> RST_CLK_CPU_CLOCK_CPU_C1_SEL_Pos) {
    case RST_CLK_CPU_PLLsrcHSIdiv1: clk = HSI_Value; break;
    case RST_CLK_CPU_PLLsrcHSIdiv2: clk = HSI_Value / 2; break;
    case RST_CLK_CPU_PLLsrcHSEdiv1: clk = hse; break;
    default: clk = hse / 2; break;
  }
  if ((cpu & RST_CLK_CPU_CLOCK_CPU_C2_SEL) && (status & RST_CLK_CLOCK_STATUS_PLL_CPU_RDY))
    clk *= ((MDR_RST_CLK->PLL_CONTROL & RST_CLK_PLL_CONTROL_PLL_CPU_MUL_Msk) >> RST_CLK_PLL_CONTROL_PLL_CPU_MUL_Pos) + 1;
  // CPU_C3: codes below 8 pass the clock, 8..15 divide by 2..256.
  const uint32_t c3 = (cpu & RST_CLK_CPU_CLOCK_CPU_C3_SEL_Msk) >> RST_CLK_CPU_CLOCK_CPU_C3_SEL_Pos;
  return c3 < 8 ? clk : clk >> (c3 - 7);
}

bool IsUart2(MDR_UART_TypeDef* uart) { return uart == MDR_UART2; }

// The UART's clock after its divider; 0 while the clock is disabled.
uint32_t UartClockHz(MDR_UART_TypeDef* uart) {
  const uint32_t reg = MDR_RST_CLK->UART_CLOCK;
  const uint32_t pos = IsUart2(uart) ? RST_CLK_UART_CLOCK_UART2_BRG_Pos : RST_CLK_UART_CLOCK_UART1_BRG_Pos;
  const uint32_t en = IsUart2(uart) ? RST_CLK_UART_CLOCK_UART2_CLK_EN : RST_CLK_UART_CLOCK_UART1_CLK_EN;
  const uint32_t brg = (reg >> pos) & 0xFFu;
  if (!(reg & en) || brg > UART_HCLKdiv128) return 0;
  return HclkHz() >> brg;
}
}  // namespace

void UART_DeInit(MDR_UART_TypeDef* uart) {
  uart->CR = 0;
  uart->RSR_ECR = 0;
  uart->IMSC = 0;
  uart->ICR = UART_IT_All_Msk;
  uart->DMACR = 0;
  uart->ILPR = 0;
  uart->IBRD = 0;
  uart->FBRD = 0;
  uart->LCR_H = 0;
  uart->IFLS = (2u << UART_IFLS_RXIFLSEL_Pos) | (2u << UART_IFLS_TXIFLSEL_Pos);
  uart->CR = UART_CR_RXE | UART_CR_TXE;
}

ErrorStatus UART_Init(MDR_UART_TypeDef* uart, const UART_InitTypeDef* init) {
  const uint32_t baud = init->UART_BaudRate;
  const uint32_t clk = UartClockHz(uart);
  if (baud == 0 || clk == 0) return ERROR;
  // clk / (16 * baud) in 64ths, rounded to the nearest.
  const uint64_t div64 = ((uint64_t)clk * 4u + baud / 2u) / baud;
  if (div64 < 64u || div64 > kMaxDivisor64) return ERROR;
  // The divisor and line settings may only change while the UART is off.
  uart->CR = uart->CR & ~UART_CR_UARTEN;
  uart->IBRD = (uint32_t)(div64 >> 6);
  uart->FBRD = (uint32_t)(div64 & UART_FBRD_Msk);
  // LCR_H last: its write latches IBRD and FBRD.
  uart->LCR_H = (init->UART_WordLength | init->UART_StopBits | init->UART_Parity | init->UART_FIFOMode) & kLineBits;
  uart->CR = init->UART_HardwareFlowControl & kControlBits;
  return SUCCESS;
}

void UART_StructInit(UART_InitTypeDef* init) {
  init->UART_BaudRate = 9600;
  init->UART_WordLength = UART_WordLength8b;
  init->UART_StopBits = UART_StopBits1;
  init->UART_Parity = UART_Parity_No;
  init->UART_FIFOMode = UART_FIFO_ON;
  init->UART_HardwareFlowControl = UART_HardwareFlowControl_RXE | UART_HardwareFlowControl_TXE;
}

void UART_BRGInit(MDR_UART_TypeDef* uart, uint32_t brg) {
  brg &= 0xFFu;
  const uint32_t pos = IsUart2(uart) ? RST_CLK_UART_CLOCK_UART2_BRG_Pos : RST_CLK_UART_CLOCK_UART1_BRG_Pos;
  const uint32_t en = IsUart2(uart) ? RST_CLK_UART_CLOCK_UART2_CLK_EN : RST_CLK_UART_CLOCK_UART1_CLK_EN;
  MDR_RST_CLK->UART_CLOCK = (MDR_RST_CLK->UART_CLOCK & ~(0xFFu << pos)) | (brg << pos) | en;
}

void UART_Cmd(MDR_UART_TypeDef* uart, FunctionalState state) {
  if (state != DISABLE)
    uart->CR |= UART_CR_UARTEN;
  else
    uart->CR &= ~UART_CR_UARTEN;
}

void UART_ITConfig(MDR_UART_TypeDef* uart, uint32_t it, FunctionalState state) {
  if (state != DISABLE)
    uart->IMSC |= it;
  else
    uart->IMSC &= ~it;
}

ITStatus UART_GetITStatus(MDR_UART_TypeDef* uart, uint32_t it) { return (uart->MIS & it) ? SET : RESET; }
void UART_ClearITPendingBit(MDR_UART_TypeDef* uart, uint32_t it) { uart->ICR = it & UART_IT_All_Msk; }
FlagStatus UART_GetFlagStatus(MDR_UART_TypeDef* uart, uint32_t flag) { return (uart->FR & flag) ? SET : RESET; }
void UART_SendData(MDR_UART_TypeDef* uart, uint16_t data) { uart->DR = data & UART_DR_DATA_Msk; }
uint16_t UART_ReceiveData(MDR_UART_TypeDef* uart) { return (uint16_t)(uart->DR & 0x0FFFu); }
