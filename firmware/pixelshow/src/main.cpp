// pixelshow: fills the LCD with one of five patterns chosen with the five
// buttons; the backlight goes off 10 s after the last pattern and comes on
// with the next. Clock, tick and ports are set up by writing the registers.
#include "MDR1986VE1T.h"
#include "button.h"
#include "itmr.h"
#include "lcd_drv.h"
#include "misc.h"

uint32_t PLL_Mul = 2;  // 16 MHz x 3 = 48 MHz

#define BACKLIGHT_PIN (1u << 14)  // PF14, 1 = on
#define BACKLIGHT_MS 10000

typedef struct {
  uint16_t button;  // button code
  uint8_t byte;     // written to every display column
} TPattern;

static const TPattern Patterns[] = {
    {BTN_LEFT, 0xFF},    // PD6: every pixel dark
    {BTN_RIGHT, 0x00},   // PD5: every pixel light
    {BTN_DOWN, 0x0F},    // PD4: the upper four rows of each page dark
    {BTN_UP, 0xF0},      // PD3: the lower four rows of each page dark
    {BTN_SELECT, 0xAA},  // PD2: every second row dark, from the second
};

static void CoreClkConfig(void) {
  // Regulator of the battery-backed domain: LOW = 5, SELECTRI = 5.
  MDR_RST_CLK->PER_CLOCK = MDR_RST_CLK->PER_CLOCK | (1u << BKP_GATE);
  MDR_BKP->REG_0E = (MDR_BKP->REG_0E & ~(BKP_REG_0E_LOW_Msk | BKP_REG_0E_SELECTRI_Msk)) |
                    (5u << BKP_REG_0E_LOW_Pos) | (5u << BKP_REG_0E_SELECTRI_Pos);
  MDR_RST_CLK->HS_CONTROL = RST_CLK_HS_CONTROL_HSE_ON;
  while ((MDR_RST_CLK->CLOCK_STATUS & RST_CLK_CLOCK_STATUS_HSE_RDY) == 0) {
  }
  MDR_RST_CLK->CPU_CLOCK = 2;  // CPU_C1 from the external oscillator
  MDR_RST_CLK->PLL_CONTROL = RST_CLK_PLL_CONTROL_PLL_CPU_ON | (PLL_Mul << RST_CLK_PLL_CONTROL_PLL_CPU_MUL_Pos);
  while ((MDR_RST_CLK->CLOCK_STATUS & RST_CLK_CLOCK_STATUS_PLL_CPU_RDY) == 0) {
  }
  // One flash wait state for 48 MHz, set before the switch.
  MDR_RST_CLK->PER_CLOCK = MDR_RST_CLK->PER_CLOCK | (1u << EEPROM_GATE);
  MDR_EEPROM->CMD = 1u << EEPROM_CMD_DELAY_Pos;
  MDR_RST_CLK->PER_CLOCK = MDR_RST_CLK->PER_CLOCK & ~(1u << EEPROM_GATE);
  // CPU_C1 from the oscillator, CPU_C2 from the PLL, CPU_C3 undivided, HCLK from CPU_C3.
  MDR_RST_CLK->CPU_CLOCK = 0x106;
}

static void PerClkConfig(void) {
  // UART1, TIMER1 and ports A, B, C, D and F.
  MDR_RST_CLK->PER_CLOCK = MDR_RST_CLK->PER_CLOCK | 0x21E04040u;
  MDR_RST_CLK->TIM_CLOCK = RST_CLK_TIM_CLOCK_TIM1_CLK_EN;
  MDR_RST_CLK->UART_CLOCK = RST_CLK_UART_CLOCK_UART1_CLK_EN;
}

// The buttons PD2-PD6: digital inputs of the port function.
static void InPortConfig(void) {
  MDR_PORTD->FUNC = MDR_PORTD->FUNC & ~0x3FF0u;
  MDR_PORTD->OE = MDR_PORTD->OE & ~0x7Cu;
  MDR_PORTD->ANALOG = MDR_PORTD->ANALOG | 0x7Cu;
  MDR_PORTD->PWR = MDR_PORTD->PWR | 0x3FF0u;
}

typedef struct {
  MDR_PORT_TypeDef* port;
  uint32_t pins;  // made digital outputs
  uint32_t pwr;   // fastest driver for each of them
  uint32_t high;  // set high
} TOutPort;

// LEDs PA9, PA13, PC8, PC9, PD0, PD7; the LCD on PB1, PB3, PB8-PB15, PD8,
// PD11 (chip selects high), PF13, PF15 and its backlight PF14 (on); the
// buzzer PB2.
static const TOutPort OutPorts[] = {
    {MDR_PORTA, 0x2200, 0x0C0C0000, 0},
    {MDR_PORTB, 0xFF0E, 0xFFFF00FC, 0},
    {MDR_PORTC, 0x0300, 0x000F0000, 0},
    {MDR_PORTD, 0x0981, 0x00C3C003, 0x0900},
    {MDR_PORTF, 0xE000, 0xFC000000, BACKLIGHT_PIN},
};

static void OutPortConfig(void) {
  for (const TOutPort& p : OutPorts) {
    p.port->OE = p.port->OE | p.pins;
    p.port->ANALOG = p.port->ANALOG | p.pins;
    p.port->PWR = p.port->PWR | p.pwr;
    if (p.high != 0) p.port->RXTX = p.port->RXTX | p.high;
  }
}

static const TPattern* PatternOf(uint16_t button) {
  for (const TPattern& p : Patterns)
    if (p.button == button) return &p;
  return 0;
}

int main() {
  CoreClkConfig();
  PerClkConfig();
  itmr_Init();
  InPortConfig();
  OutPortConfig();
  lcd_drv_Init();
  uint32_t stime_disp = itmr_GetTick();
  for (;;) {
    const TPattern* p = PatternOf(button_Press());
    if (p != 0) {
      lcd_drv_SetEqData(p->byte);
      stime_disp = itmr_GetTick();
      MDR_PORTF->RXTX = MDR_PORTF->RXTX | BACKLIGHT_PIN;
    }
    if (itmr_IsTime(stime_disp, BACKLIGHT_MS)) MDR_PORTF->RXTX = MDR_PORTF->RXTX & ~BACKLIGHT_PIN;
  }
}
