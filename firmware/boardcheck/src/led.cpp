// LEDs. The first running light toggles its LEDs, so its pattern depends on
// the levels at start; the second drives one LED high and the next low.
#include "led.h"

#include "chip_lib.h"
#include "itmr.h"

typedef struct {
  MDR_PORT_TypeDef* port;
  uint16_t pin;
} TLed;

// The index is the LED number: led_Work runs the first light over entries 0-3 and the second over
// 4-7. A changed pin must also change in the masks of led_Init.
static const TLed Leds[LED_COUNT] = {
    {MDR_PORTA, PORT_Pin_9}, {MDR_PORTA, PORT_Pin_13}, {MDR_PORTC, PORT_Pin_8}, {MDR_PORTC, PORT_Pin_9},
    {MDR_PORTD, PORT_Pin_0}, {MDR_PORTD, PORT_Pin_7},  {MDR_PORTD, PORT_Pin_12}, {MDR_PORTB, PORT_Pin_0},
};

static PORT_InitTypeDef PortInit;
static uint32_t period1 = 100;
static uint32_t period2 = 1000;
static uint8_t CurLed1 = 0;
static uint8_t CurLed2 = 4;
static uint32_t stime1, stime2;

static void OutputPins(MDR_PORT_TypeDef* port, uint16_t pins) {
  PORT_StructInit(&PortInit);
  PortInit.PORT_Pin = pins;
  PortInit.PORT_OE = PORT_OE_OUT;
  PortInit.PORT_FUNC = PORT_FUNC_PORT;
  PortInit.PORT_MODE = PORT_MODE_DIGITAL;
  PortInit.PORT_SPEED = PORT_SPEED_MAXFAST;
  PORT_Init(port, &PortInit);
}

void led_Init(void) {
  RST_CLK_PCLKcmd(RST_CLK_PCLK_PORTA | RST_CLK_PCLK_PORTB | RST_CLK_PCLK_PORTC | RST_CLK_PCLK_PORTD, ENABLE);
  OutputPins(MDR_PORTA, PORT_Pin_9 | PORT_Pin_13);
  OutputPins(MDR_PORTB, PORT_Pin_0);
  OutputPins(MDR_PORTC, PORT_Pin_8 | PORT_Pin_9);
  OutputPins(MDR_PORTD, PORT_Pin_0 | PORT_Pin_7 | PORT_Pin_12);
  // Both lights count from here, so each makes its first step one full period after start-up.
  stime1 = stime2 = itmr_GetTick();
}

void led_Write(uint8_t num, uint8_t on_off) {
  if (num >= LED_COUNT) return;
  PORT_WriteBit(Leds[num].port, Leds[num].pin, on_off ? Bit_SET : Bit_RESET);
}

void led_Toggle(uint8_t num) {
  if (num >= LED_COUNT) return;
  PORT_Toggle(Leds[num].port, Leds[num].pin);
}

// Never waits, so it has to be called again and again. Each stamp is taken after the step, so a
// late pass shifts the later steps and is not caught up.
void led_Work(void) {
  if (itmr_IsTime(stime1, period1)) {
    // From all four low, the steps give 1100, 1010, 1001 and 0000 for LEDs 0-3, then repeat.
    led_Toggle(CurLed1);
    CurLed1 = CurLed1 < 3 ? CurLed1 + 1 : 0;
    led_Toggle(CurLed1);
    stime1 = itmr_GetTick();
  }
  if (itmr_IsTime(stime2, period2)) {
    led_Write(CurLed2, 1);
    CurLed2 = CurLed2 < 7 ? CurLed2 + 1 : 4;
    led_Write(CurLed2, 0);
    stime2 = itmr_GetTick();
  }
}
