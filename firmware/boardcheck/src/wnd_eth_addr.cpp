// Address windows of the Ethernet settings. A cancelled edit sends the
// unchanged copy too: the controller is set up again either way.
#include "wnd_eth_addr.h"

void ethaddr_Open(const TEthAddrWnd* w) {
  ethernet_GetSettings(w->settings);
  console_OpenWnd(w->wnd);
}

bool ethaddr_Event(const TEthAddrWnd* w, uint32_t code, uint32_t data) {
  if (code == WE_DRAW && data == 0) {
    for (uint32_t i = 0; i < w->cnt; i++) NumEdit_SetVal(w->editors[i], w->field[i]);
  } else if (code == WE_EDIT_END) {
    const uint32_t ei = w->wnd->cur_elem;
    if (ei < w->cnt) {
      w->field[ei] = (uint8_t)(w->editors[ei]->cur_val & 0xFF);
      ethernet_SetSettings(w->settings);
    }
  }
  return false;
}
