// Main menu of the function-board configuration: the board-functions entry
// in front of the standard entries, which keep their targets.
#include "console.h"
#include "func_main.h"
#include "wnds.h"

static bool EventProc(uint32_t code, uint32_t data);

// The row order is also the index into kOpen, so both lists have 13 entries and must change
// together. Row 3, the Ethernet settings, opens kOpen[3], which is wnd_Ethernet. An entry added to
// one list alone would shift the targets of the rows after it.
BEGIN_WE_TABLE(Elems)
  DEFINE_WE(WET_BUTTON, 0, 0, 0, "KVR-BRAVIK-FUNC", NULL)
  DEFINE_WE(WET_BUTTON, 0, 1, 0, "Ввод времени", NULL)
  DEFINE_WE(WET_BUTTON, 0, 2, 0, "Настр.UART", NULL)
  DEFINE_WE(WET_BUTTON, 0, 3, 0, "Настр.Ethernet", NULL)
  DEFINE_WE(WET_BUTTON, 0, 4, 0, "PS/2", NULL)
  DEFINE_WE(WET_BUTTON, 0, 5, 0, "Энкодер", NULL)
  DEFINE_WE(WET_BUTTON, 0, 6, 0, "ADC/DAC", NULL)
  DEFINE_WE(WET_BUTTON, 0, 7, 0, "Эл.тест RS485", NULL)
  DEFINE_WE(WET_BUTTON, 0, 8, 0, "Эл.тест CAN", NULL)
  DEFINE_WE(WET_BUTTON, 0, 9, 0, "Тест WDT", NULL)
  DEFINE_WE(WET_BUTTON, 0, 10, 0, "NAND Flash", NULL)
  DEFINE_WE(WET_BUTTON, 0, 11, 0, "Отказы", NULL)
  DEFINE_WE(WET_BUTTON, 0, 12, 0, "Версия", NULL)
END_WE_TABLE()

static TWnd Wnd = {WND_ID_MAIN_FUNC, Elems, EventProc, 0, 0, 0, false, NULL};

// The element's opening function, in the table's order.
static void (*const kOpen[])(void) = {wnd_func, wnd_TimeSet,   wnd_Uart,    wnd_Ethernet, wnd_PS2,
                                      wnd_Enc,  wnd_ADC,       wnd_RS485Test, wnd_CANTest, wnd_WDTTest,
                                      wnd_NAND, wnd_Error,     wnd_Version};

static bool EventProc(uint32_t code, uint32_t data) {
  // The limit comes from the array itself, 13 at present, so it follows kOpen when entries are
  // added. An element number beyond it opens nothing instead of calling through a pointer outside
  // the array.
  if (code == WE_ELEM_ACT && Wnd.cur_elem < sizeof kOpen / sizeof kOpen[0]) kOpen[Wnd.cur_elem]();
  return false;
}

void wnd_MainFUNC(void) { console_OpenWnd(&Wnd); }
