// Timer operations: counter, channels, events.
#include "lib_timer.h"

namespace {
// Channels count from 0 and only the low two bits are used, so 5 picks CH2_CNTRL. Returning a
// reference lets callers assign straight to the hardware register.
chip_reg32& ChCntrl(MDR_TIMER_TypeDef* t, uint32_t ch) {
  chip_reg32* regs[] = {&t->CH1_CNTRL, &t->CH2_CNTRL, &t->CH3_CNTRL, &t->CH4_CNTRL};
  return *regs[ch & 3u];
}
chip_reg32& ChCntrl2(MDR_TIMER_TypeDef* t, uint32_t ch) {
  chip_reg32* regs[] = {&t->CH1_CNTRL2, &t->CH2_CNTRL2, &t->CH3_CNTRL2, &t->CH4_CNTRL2};
  return *regs[ch & 3u];
}
// The capture and compare value share one register per channel, so this serves both
// TIMER_GetChnCapture and TIMER_SetChnCompare.
chip_reg32& Ccr(MDR_TIMER_TypeDef* t, uint32_t ch) {
  chip_reg32* regs[] = {&t->CCR1, &t->CCR2, &t->CCR3, &t->CCR4};
  return *regs[ch & 3u];
}
}  // namespace

// Clearing CNTRL first stops the counter, so nothing counts or raises events while the other
// registers are wiped.
void TIMER_DeInit(MDR_TIMER_TypeDef* timer) {
  timer->CNTRL = 0;
  timer->CNT = 0;
  timer->PSG = 0;
  timer->ARR = 0;
  timer->CH1_CNTRL = 0;
  timer->CH2_CNTRL = 0;
  timer->CH3_CNTRL = 0;
  timer->CH4_CNTRL = 0;
  timer->CH1_CNTRL1 = 0;
  timer->CH2_CNTRL1 = 0;
  timer->CH3_CNTRL1 = 0;
  timer->CH4_CNTRL1 = 0;
  timer->CH1_CNTRL2 = 0;
  timer->CH2_CNTRL2 = 0;
  timer->CH3_CNTRL2 = 0;
  timer->CH4_CNTRL2 = 0;
  timer->CCR1 = 0;
  timer->CCR2 = 0;
  timer->CCR3 = 0;
  timer->CCR4 = 0;
  timer->BRKETR_CNTRL = 0;
  timer->IE = 0;
  timer->DMA_RE = 0;
  // Zero bits clear flags, so this store drops all of them. It comes after the interrupt and DMA
  // enables are off.
  timer->STATUS = 0;
}

// Sets the divider and opens the clock in one write. Call it before the timer is started, as the
// counter needs this clock.
void TIMER_BRGInit(MDR_TIMER_TypeDef* timer, uint32_t brg) {
  brg &= 0xFFu;
  // Timer 4 has its divider and enable in UART_CLOCK, beside the UART fields, which the masked
  // update must preserve.
  if (timer == MDR_TIMER4) {
    MDR_RST_CLK->UART_CLOCK = (MDR_RST_CLK->UART_CLOCK & ~(0xFFu << RST_CLK_UART_CLOCK_TIM4_BRG_Pos)) |
                              (brg << RST_CLK_UART_CLOCK_TIM4_BRG_Pos) | RST_CLK_UART_CLOCK_TIM4_CLK_EN;
    return;
  }
  // Timer 1 is the fallback: a pointer that matches none of the other timers changes its fields.
  uint32_t pos = RST_CLK_TIM_CLOCK_TIM1_BRG_Pos;
  uint32_t en = RST_CLK_TIM_CLOCK_TIM1_CLK_EN;
  if (timer == MDR_TIMER2) {
    pos = RST_CLK_TIM_CLOCK_TIM2_BRG_Pos;
    en = RST_CLK_TIM_CLOCK_TIM2_CLK_EN;
  } else if (timer == MDR_TIMER3) {
    pos = RST_CLK_TIM_CLOCK_TIM3_BRG_Pos;
    en = RST_CLK_TIM_CLOCK_TIM3_CLK_EN;
  }
  MDR_RST_CLK->TIM_CLOCK = (MDR_RST_CLK->TIM_CLOCK & ~(0xFFu << pos)) | (brg << pos) | en;
}

// Loads the time base with the counter stopped: the store to CNTRL replaces the whole register and
// so drops CNT_EN. Start it again with TIMER_Cmd once the channels are ready.
void TIMER_CntInit(MDR_TIMER_TypeDef* timer, const TIMER_CntInitTypeDef* init) {
  timer->CNTRL = (init->TIMER_ARR_UpdateMode ? TIMER_CNTRL_ARRB_EN : 0u) |
                 (init->TIMER_CounterDirection ? TIMER_CNTRL_DIR : 0u) |
                 ((init->TIMER_FilterSampling & 3u) << TIMER_CNTRL_FDTS_Pos) |
                 ((init->TIMER_CounterMode & 3u) << TIMER_CNTRL_CNT_MODE_Pos) |
                 ((init->TIMER_EventSource & 0xFu) << TIMER_CNTRL_EVENT_SEL_Pos);
  timer->CNT = init->TIMER_IniCounter;
  timer->PSG = init->TIMER_Prescaler;
  timer->ARR = init->TIMER_Period;
  // Bit 0 is the BRK polarity, bit 1 the ETR polarity, bits 2 and 3 the ETR prescaler and bits 4
  // to 7 its filter. ETR polarity 1, prescaler 2 and filter 3 give 0x02 | 0x08 | 0x30 = 0x3A.
  timer->BRKETR_CNTRL = ((init->TIMER_BRK_Polarity & 1u) << 0) | ((init->TIMER_ETR_Polarity & 1u) << 1) |
                        ((init->TIMER_ETR_Prescaler & 3u) << 2) | ((init->TIMER_ETR_FilterConf & 0xFu) << 4);
}

void TIMER_CntStructInit(TIMER_CntInitTypeDef* init) {
  init->TIMER_IniCounter = 0;
  init->TIMER_Prescaler = 0;
  // A period of 0 is only a placeholder; set it before TIMER_CntInit.
  init->TIMER_Period = 0;
  init->TIMER_CounterMode = TIMER_CntMode_ClkFixedDir;
  init->TIMER_CounterDirection = TIMER_CntDir_Up;
  init->TIMER_EventSource = TIMER_EvSrc_None;
  init->TIMER_FilterSampling = TIMER_FDTS_TIMER_CLK_div_1;
  init->TIMER_ARR_UpdateMode = TIMER_ARR_Update_Immediately;
  init->TIMER_ETR_FilterConf = 0;
  init->TIMER_ETR_Prescaler = TIMER_ETR_Prescaler_None;
  init->TIMER_ETR_Polarity = TIMER_ETRPolarity_NonInverted;
  init->TIMER_BRK_Polarity = TIMER_BRKPolarity_NonInverted;
}

// Rebuilds both control registers of one channel from the structure, so settings from an earlier
// call do not linger. The compare value and CHx_CNTRL1 are not touched and need their own set-up.
void TIMER_ChnInit(MDR_TIMER_TypeDef* timer, const TIMER_ChnInitTypeDef* init) {
  // The number is used only to select registers, and the helpers wrap it to 0 to 3.
  const uint32_t ch = init->TIMER_CH_Number;
  ChCntrl(timer, ch) = ((init->TIMER_CH_FilterConf & 0xFu) << TIMER_CH_CNTRL_CHFLTR_Pos) |
                       ((init->TIMER_CH_EventSource & 3u) << TIMER_CH_CNTRL_CHSEL_Pos) |
                       ((init->TIMER_CH_Prescaler & 3u) << TIMER_CH_CNTRL_CHPSC_Pos) |
                       (init->TIMER_CH_ETR_Reset ? TIMER_CH_CNTRL_OCCE : 0u) |
                       ((init->TIMER_CH_REF_Format & 7u) << TIMER_CH_CNTRL_OCCM_Pos) |
                       (init->TIMER_CH_BRK_Reset ? TIMER_CH_CNTRL_BRKEN : 0u) |
                       (init->TIMER_CH_ETR_Ena ? TIMER_CH_CNTRL_ETREN : 0u) |
                       (init->TIMER_CH_Mode == TIMER_CH_MODE_CAPTURE ? TIMER_CH_CNTRL_CAP_NPWM : 0u);
  ChCntrl2(timer, ch) = ((init->TIMER_CH_CCR1_EventSource & 3u) << TIMER_CH_CNTRL2_CHSEL1_Pos) |
                        (init->TIMER_CH_CCR1_Ena ? TIMER_CH_CNTRL2_CCR1_EN : 0u) |
                        (init->TIMER_CH_CCR_UpdateMode ? TIMER_CH_CNTRL2_CCRRLD : 0u);
}

// Starts from PWM mode on the first channel with ETR, BRK and the second capture off. Change
// TIMER_CH_Number for each channel, since one structure can be reused for several.
void TIMER_ChnStructInit(TIMER_ChnInitTypeDef* init) {
  init->TIMER_CH_Number = TIMER_CHANNEL1;
  init->TIMER_CH_Mode = TIMER_CH_MODE_PWM;
  init->TIMER_CH_ETR_Ena = DISABLE;
  init->TIMER_CH_ETR_Reset = DISABLE;
  init->TIMER_CH_BRK_Reset = DISABLE;
  init->TIMER_CH_REF_Format = TIMER_CH_REF_Format0;
  init->TIMER_CH_Prescaler = TIMER_CH_Prescaler_None;
  init->TIMER_CH_EventSource = TIMER_CH_EvSrc_PE;
  init->TIMER_CH_FilterConf = TIMER_CH_FILTER_1FF_at_TIMER_CLK;
  init->TIMER_CH_CCR_UpdateMode = TIMER_CH_CCR_Update_Immediately;
  init->TIMER_CH_CCR1_Ena = DISABLE;
  init->TIMER_CH_CCR1_EventSource = TIMER_CH_CCR1EvSrc_PE;
}

// Changes CNT_EN alone, so the mode chosen by TIMER_CntInit survives a stop and restart.
void TIMER_Cmd(MDR_TIMER_TypeDef* timer, FunctionalState state) {
  if (state != DISABLE)
    timer->CNTRL |= TIMER_CNTRL_CNT_EN;
  else
    timer->CNTRL &= ~TIMER_CNTRL_CNT_EN;
}

// Enable bits in IE have the same positions as the flags in STATUS, so one code works for both. An
// event flagged before the call can raise its interrupt as soon as it is enabled.
void TIMER_ITConfig(MDR_TIMER_TypeDef* timer, uint32_t it, FunctionalState state) {
  if (state != DISABLE)
    timer->IE |= it;
  else
    timer->IE &= ~it;
}

ITStatus TIMER_GetITStatus(MDR_TIMER_TypeDef* timer, uint32_t it) {
  // A flag counts only if its interrupt is enabled: with STATUS 0x6 and IE 0x4, asking for 0x2
  // gives RESET and 0x4 gives SET.
  return (timer->STATUS & timer->IE & it) ? SET : RESET;
}

// Ignores IE, which suits polling; with several flags, one is enough for SET.
FlagStatus TIMER_GetFlagStatus(MDR_TIMER_TypeDef* timer, uint32_t flag) {
  return (timer->STATUS & flag) ? SET : RESET;
}

// Zero bits written to STATUS clear those flags; ones leave the others alone.
void TIMER_ClearFlag(MDR_TIMER_TypeDef* timer, uint32_t flags) { timer->STATUS = ~flags & TIMER_STATUS_Msk; }
// Clears the flag but leaves the interrupt enabled. A handler must do this, or it is entered again
// at once.
void TIMER_ClearITPendingBit(MDR_TIMER_TypeDef* timer, uint32_t it) { TIMER_ClearFlag(timer, it); }
uint32_t TIMER_GetCounter(MDR_TIMER_TypeDef* timer) { return timer->CNT; }
void TIMER_SetCounter(MDR_TIMER_TypeDef* timer, uint32_t value) { timer->CNT = value; }
uint32_t TIMER_GetChnCapture(MDR_TIMER_TypeDef* timer, uint32_t channel) { return Ccr(timer, channel); }
// Writes the register directly; whether a running channel takes the value at once depends on the
// update mode given to TIMER_ChnInit.
void TIMER_SetChnCompare(MDR_TIMER_TypeDef* timer, uint32_t channel, uint32_t value) { Ccr(timer, channel) = value; }
