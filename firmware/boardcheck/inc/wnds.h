// The screens of boardcheck: each opening function pushes its window on the
// console's stack (the main menu is the bottom one and never closes).
#pragma once
#include <stdint.h>

// Window identifiers.
#define WND_ID_MAIN 1
#define WND_ID_TIME_SET 2
#define WND_ID_UART 3
#define WND_ID_ETHERNET 4
#define WND_ID_ETH_MAC 5
#define WND_ID_ETH_IP 6
#define WND_ID_ETH_MASK 7
#define WND_ID_ETH_GATEWAY 8
#define WND_ID_PS2 9
#define WND_ID_KEYBOARD 10
#define WND_ID_MOUSE 11
#define WND_ID_ENC 12
#define WND_ID_ADC 13
#define WND_ID_RS485_TEST 14
#define WND_ID_CAN_TEST 15
#define WND_ID_WDT_TEST 16
#define WND_ID_ERROR 17
#define WND_ID_VERSION 18
#define WND_ID_NAND 20

void wnd_Main(void);
// Loads the running time and opens the time-setting window.
void wnd_TimeSet(void);
// Edits UART1's line settings; each confirmed change applies at once.
void wnd_Uart(void);
// Ethernet speed and the address windows; every change applies at once.
void wnd_Ethernet(void);
void wnd_EthMAC(void);
void wnd_EthIP(void);
void wnd_EthMASK(void);
void wnd_EthGATEWAY(void);
// Line tests: Tx toggles every 5 s while the window is on top, Rx read back.
void wnd_RS485Test(void);
void wnd_CANTest(void);
void wnd_Error(void);
void wnd_Version(void);
// Stops the main loop until the watchdog resets the chip.
void wnd_WDTTest(void);
// Re-arms the keyboard, then opens the PS/2 menu.
void wnd_PS2(void);
void wnd_Keyboard(void);
// Hands the PS/2 socket to the mouse and starts it; without an answer an
// error screen shows for a second and the keyboard gets the socket back.
void wnd_Mouse(void);
void wnd_Enc(void);
// Analog loop: restarts the ADC (buffer emptied), then opens the window.
void wnd_ADC(void);
// NAND flash test: ID, erase, write and read back of a test page.
void wnd_NAND(void);
// Chip type from the ID: 0 when the device code is 0xF1, 1 for any other.
unsigned char nand_flash_type(void);
// Erase, then program the test page; 1 always.
int write_operation(void);
// Shows the page image just read: random number, ADC text, date and time.
int read_operation(void);

// Result of the last mouse start: 1 a mouse answered, 0 not.
extern uint8_t mouse_init_status;

uint8_t Bin2BCD(uint8_t b);
uint8_t BCD2Bin(uint8_t b);
