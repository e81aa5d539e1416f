/*
 * Runs the actions of a byte-test window through the read and write pointers in TMemByteWnd, so
 * the same code serves different memories. An event's element number, less first, picks the
 * action, and results stay in the struct for later ones: a write sends the number generated last.
 */
#include "mem_wnd.h"

#include <stdio.h>
#include <stdlib.h>

#include "disp.h"
#include "rtc.h"

// The order must match the window's elements, since ElemAct switches on the offset from first.
enum { MW_READ, MW_ERASE, MW_WRITE, MW_RANDOM, MW_ADDRESS };

unsigned char memwnd_EditedAddress(const TWENumEdit* address) {
  return static_cast<unsigned char>(address->cur_val & 0xFF);
}

static void ElemAct(TMemByteWnd* w, uint32_t elem) {
  char text[16];
  // Rows follow the elements: the number beside "Ген. сл. число", the data two rows below it.
  const uint16_t random_row = static_cast<uint16_t>(w->first + MW_RANDOM);
  switch (elem) {
    case MW_READ:
      w->read_byte = w->read(w->address_val);
      snprintf(text, sizeof text, "Данные: %d", w->read_byte);
      disp_ShowStr(2, static_cast<uint16_t>(random_row + 2), text);
      break;
    case MW_ERASE: w->write(0xFF, w->address_val); break;
    case MW_WRITE: w->write(w->generated_num, w->address_val); break;
    case MW_RANDOM: {
      const TTime t = rtc_GetTime();
      srand(t.msec);
      w->generated_num = static_cast<unsigned char>(rand() & 0xFF);
      snprintf(text, sizeof text, "%d", w->generated_num);
      disp_ShowStr(17, random_row, text);
      break;
    }
    default: break;
  }
}

bool memwnd_Event(TMemByteWnd* w, uint32_t code) {
  const uint32_t cur = w->wnd->cur_elem;
  // Rejecting elements below first also keeps the unsigned subtraction below from wrapping.
  if (cur == NO_WND_CUR_ELEM || cur < w->first) return false;
  if (code == WE_ELEM_ACT) ElemAct(w, cur - w->first);
  if (code == WE_EDIT_END && cur - w->first == MW_ADDRESS) w->address_val = memwnd_EditedAddress(w->address);
  return false;
}
