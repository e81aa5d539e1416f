// Main menu: the bottom window of the stack, one button per test screen.
// Navigation and activation are the console's defaults.
#include "console.h"
#include "wnds.h"

// Opens the test screen that belongs to the menu entry activated. The enumerators are the row
// indices of MainElems, and the window's current element is compared with them, so both lists must
// keep the same order: activating row 5, "ADC/DAC", gives MM_ADC_DAC and calls wnd_ADC. A new
// entry has to go into the enum and the table at the same position, and needs a case in the
// switch.
enum {
  MM_TIME_SET,
  MM_UART,
  MM_ETHERNET,
  MM_PS2,
  MM_ENCODER,
  MM_ADC_DAC,
  MM_RS485,
  MM_CAN,
  MM_WDT,
  MM_NAND,
  MM_ERRORS,
  MM_VERSION,
};

static bool MainWndProc(uint32_t code, uint32_t data);

BEGIN_WE_TABLE(MainElems)
  DEFINE_WE(WET_BUTTON, 0, 0, 0, "Ввод времени", NULL)
  DEFINE_WE(WET_BUTTON, 0, 1, 0, "Настр.UART", NULL)
  DEFINE_WE(WET_BUTTON, 0, 2, 0, "Настр.Ethernet", NULL)
  DEFINE_WE(WET_BUTTON, 0, 3, 0, "PS/2", NULL)
  DEFINE_WE(WET_BUTTON, 0, 4, 0, "Энкодер", NULL)
  DEFINE_WE(WET_BUTTON, 0, 5, 0, "ADC/DAC", NULL)
  DEFINE_WE(WET_BUTTON, 0, 6, 0, "Эл.тест RS485", NULL)
  DEFINE_WE(WET_BUTTON, 0, 7, 0, "Эл.тест CAN", NULL)
  DEFINE_WE(WET_BUTTON, 0, 8, 0, "Тест WDT", NULL)
  DEFINE_WE(WET_BUTTON, 0, 9, 0, "NAND Flash", NULL)
  DEFINE_WE(WET_BUTTON, 0, 10, 0, "Отказы", NULL)
  DEFINE_WE(WET_BUTTON, 0, 11, 0, "Версия", NULL)
END_WE_TABLE()

static TWnd MainWnd = {WND_ID_MAIN, MainElems, MainWndProc, 0, 0, 0, false, NULL};

// Entries whose screens are not built yet open nothing.
static bool MainWndProc(uint32_t code, uint32_t data) {
  // Drawing, keys, buttons and the encoder are left to the console by returning false.
  if (code != WE_ELEM_ACT) return false;
  switch (MainWnd.cur_elem) {
    case MM_TIME_SET: wnd_TimeSet(); break;
    case MM_UART: wnd_Uart(); break;
    case MM_ETHERNET: wnd_Ethernet(); break;
    case MM_PS2: wnd_PS2(); break;
    case MM_ENCODER: wnd_Enc(); break;
    case MM_ADC_DAC: wnd_ADC(); break;
    case MM_RS485: wnd_RS485Test(); break;
    case MM_CAN: wnd_CANTest(); break;
    case MM_WDT: wnd_WDTTest(); break;
    case MM_NAND: wnd_NAND(); break;
    case MM_ERRORS: wnd_Error(); break;
    case MM_VERSION: wnd_Version(); break;
    default: break;
  }
  // False is returned after a screen has been opened too, so no event is claimed here.
  return false;
}

void wnd_Main(void) { console_OpenWnd(&MainWnd); }
