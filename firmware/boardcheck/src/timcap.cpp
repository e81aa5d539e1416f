// Falling-edge captures with an interrupt each: TIMER1 channel 3 takes the
// PS/2 clock on PE5 (main function), TIMER4 channel 3 the encoder's phase A
// on PA10 (alternate function). Priority 0: they pre-empt the tick and the UART.
#include "timcap.h"

// Sets up two timers so that each falling edge on a pin is captured by channel 3 and raises that
// timer's interrupt. Each public init function turns on the clocks, configures its pin, then hands
// the timer to the shared CaptureInit, which starts it last. The matching deinit goes through
// CaptureDeInit. The three static structures are scratch space used by both inits and hold nothing
// between calls.
static PORT_InitTypeDef PortInit;
static TIMER_CntInitTypeDef CntInit;
static TIMER_ChnInitTypeDef ChnInit;

// With prescaler 0 the counter advances on every clock left after brg and wraps after period + 1
// counts.
static void CaptureInit(MDR_TIMER_TypeDef* timer, uint32_t brg, uint32_t period, uint16_t event_source,
                        IRQn_Type irq) {
  TIMER_BRGInit(timer, brg);
  TIMER_CntStructInit(&CntInit);
  CntInit.TIMER_IniCounter = 0;
  CntInit.TIMER_Prescaler = 0;
  CntInit.TIMER_Period = period;
  CntInit.TIMER_CounterMode = TIMER_CntMode_ClkFixedDir;
  CntInit.TIMER_CounterDirection = TIMER_CntDir_Up;
  CntInit.TIMER_EventSource = event_source;
  CntInit.TIMER_ARR_UpdateMode = TIMER_ARR_Update_Immediately;
  TIMER_CntInit(timer, &CntInit);
  TIMER_ChnStructInit(&ChnInit);
  ChnInit.TIMER_CH_Number = TIMER_CHANNEL3;
  ChnInit.TIMER_CH_Mode = TIMER_CH_MODE_CAPTURE;
  ChnInit.TIMER_CH_EventSource = TIMER_CH_EvSrc_NE;
  TIMER_ChnInit(timer, &ChnInit);
  TIMER_ITConfig(timer, TIMER_STATUS_CCR_CAP_CH3, ENABLE);
  NVIC_SetPriority(irq, 0);
  // The interrupt is opened before the counter starts, so the first captured edge is already
  // served.
  NVIC_EnableIRQ(irq);
  TIMER_Cmd(timer, ENABLE);
}

// Stops captures and counter only; the pin setup and peripheral clocks stay as the init left them.
static void CaptureDeInit(MDR_TIMER_TypeDef* timer, IRQn_Type irq) {
  TIMER_ITConfig(timer, TIMER_STATUS_CCR_CAP_CH3, DISABLE);
  NVIC_DisableIRQ(irq);
  TIMER_Cmd(timer, DISABLE);
}

void timcap1_Init(void) {
  RST_CLK_PCLKcmd(RST_CLK_PCLK_RST_CLK | RST_CLK_PCLK_TIMER1 | RST_CLK_PCLK_PORTE, ENABLE);
  // Resets the shared structure, so the pull-down chosen by timcap4_Init does not carry over to
  // this pin.
  PORT_StructInit(&PortInit);
  PortInit.PORT_Pin = PORT_Pin_5;
  PortInit.PORT_OE = PORT_OE_IN;
  PortInit.PORT_FUNC = PORT_FUNC_MAIN;
  PortInit.PORT_MODE = PORT_MODE_DIGITAL;
  PortInit.PORT_SPEED = PORT_SPEED_MAXFAST;
  PortInit.PORT_PULL_UP = PORT_PULL_UP_ON;
  PORT_Init(MDR_PORTE, &PortInit);
  // HCLK/8 and 0xFFFF give a wrap every 65536 * 8 = 524288 HCLK cycles.
  CaptureInit(MDR_TIMER1, TIMER_HCLKdiv8, 0xFFFF, TIMER_EvSrc_CH3, TIMER1_IRQn);
}

void timcap1_DeInit(void) { CaptureDeInit(MDR_TIMER1, TIMER1_IRQn); }

void timcap4_Init(void) {
  RST_CLK_PCLKcmd(RST_CLK_PCLK_RST_CLK | RST_CLK_PCLK_TIMER4 | RST_CLK_PCLK_PORTA, ENABLE);
  PORT_StructInit(&PortInit);
  PortInit.PORT_Pin = PORT_Pin_10;
  PortInit.PORT_OE = PORT_OE_IN;
  PortInit.PORT_FUNC = PORT_FUNC_ALTER;
  PortInit.PORT_MODE = PORT_MODE_DIGITAL;
  PortInit.PORT_SPEED = PORT_SPEED_SLOW;
  PortInit.PORT_PULL_DOWN = PORT_PULL_DOWN_ON;
  PORT_Init(MDR_PORTA, &PortInit);
  // Undivided HCLK with 0xFF wraps every 256 cycles.
  CaptureInit(MDR_TIMER4, TIMER_HCLKdiv1, 0xFF, TIMER_EvSrc_None, TIMER4_IRQn);
}

void timcap4_DeInit(void) { CaptureDeInit(MDR_TIMER4, TIMER4_IRQn); }
