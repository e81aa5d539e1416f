// Board-test program: start-up in a fixed order, then the endless main loop.
#include "adc.h"
#include "button.h"
#include "buzzer.h"
#include "can.h"
#include "chip_lib.h"
#include "clk.h"
#include "console.h"
#include "dac.h"
#include "disp.h"
#include "encoder.h"
#include "eth.h"
#include "eth_drv.h"
#include "func_main.h"
#include "ds1339_RTC.h"
#include "intro.h"
#include "itmr.h"
#include "keyboard.h"
#include "led.h"
#include "rs485.h"
#include "rtc.h"
#include "samples.h"
#include "sdcard.h"
#include "terminal.h"
#include "uart.h"
#include "wdt.h"
#include "wnds.h"

int main(void) {
  clk_CoreConfig();
  itmr_Init();
  led_Init();
  button_Init();
  uart_Init(115200, UART_WordLength8b, UART_StopBits1, UART_Parity_No);
  disp_Init();
  rtc_Init();
  keyboard_Init();
  encoder_Init();
  buzzer_Init();
  adc_Init();
  dac_Init();
  ethernet_MACConfig();
  intro_Init();
  console_Init();
  terminal_Init();
  rs485_Init();
  can_Init();
#ifdef WITHOUT_FUNC
  wnd_Main();
#else
  // The function board's start-up takes about 0.1 s of bus traffic: done
  // before the watchdog starts, with every driver of the board ready.
  func_Init();
  wnd_MainFUNC();
#endif
  wdt_Init();
  clear_log_loop();
  rtc_Init();
  for (;;) {
    led_Work();
    rtc_Work();
    buzzer_Work();
    console_Work();
    terminal_Work();
    eth_FrameProcessing();
#ifndef WITHOUT_FUNC
    // The function board's I2C work, last so that the watchdog is fed right
    // after it. While a series is taken (about ten seconds after start-up and
    // after each test file) the sampler reads the DS1339 and the barometer,
    // and the pass that takes a sample lasts about 90 ms; the alarm melody
    // holds the loop for its length.
    log_loop(time_buf, temp_buf, pres_buf);
    alarm_Work();
#endif
    wdt_ReLoad();
  }
}
