// Ethernet settings: the link speed and the four address windows. A speed
// change sends the driver's current settings with the new speed, so an
// address changed in a sub-window since this window opened is kept.
#include "console.h"
#include "disp.h"
#include "eth_drv.h"
#include "wnds.h"

enum { EE_SPEED, EE_MAC, EE_IP, EE_MASK, EE_GATEWAY };

#define SPEED_SEL_CNT 2
#define SPEED_10 1
#define SPEED_100 3

static const char* const SpeedText[SPEED_SEL_CNT] = {"10МБит/с", "100МБит/с"};
static TWESelector selSpeed = {SpeedText, SPEED_SEL_CNT, 0, 0};
static TEthSettings EthSettings;

static bool EventProc(uint32_t code, uint32_t data);

BEGIN_WE_TABLE(ElemTable)
  DEFINE_WE(WET_SELECTOR, 0, 0, 0, "Скорость: ", &selSpeed)
  DEFINE_WE(WET_BUTTON, 0, 1, 0, "MAC адрес", NULL)
  DEFINE_WE(WET_BUTTON, 0, 2, 0, "IP адрес", NULL)
  DEFINE_WE(WET_BUTTON, 0, 3, 0, "Маска сети", NULL)
  DEFINE_WE(WET_BUTTON, 0, 4, 0, "Шлюз", NULL)
END_WE_TABLE()

static TWnd EthernetWnd = {WND_ID_ETHERNET, ElemTable, EventProc, 0, 0, 0, false, NULL};

static uint32_t GetSpeed(void) { return EthSettings.speed == SPEED_100 ? 1 : 0; }
static uint8_t SetSpeed(uint32_t pos) { return pos == 1 ? SPEED_100 : SPEED_10; }

static bool EventProc(uint32_t code, uint32_t data) {
  if (code == WE_DRAW && data == 0) {
    disp_ShowStr(0, 5, "Выполните ping");
    selSpeed.cur_val = GetSpeed();
  } else if (code == WE_EDIT_END && data != 0 && EthernetWnd.cur_elem == EE_SPEED) {
    ethernet_GetSettings(&EthSettings);
    EthSettings.speed = SetSpeed(selSpeed.cur_val);
    ethernet_SetSettings(&EthSettings);
  } else if (code == WE_ELEM_ACT) {
    switch (EthernetWnd.cur_elem) {
      case EE_MAC: wnd_EthMAC(); break;
      case EE_IP: wnd_EthIP(); break;
      case EE_MASK: wnd_EthMASK(); break;
      case EE_GATEWAY: wnd_EthGATEWAY(); break;
      default: break;
    }
  }
  return false;
}

void wnd_Ethernet(void) {
  ethernet_GetSettings(&EthSettings);
  console_OpenWnd(&EthernetWnd);
}
