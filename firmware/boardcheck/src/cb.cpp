// Circular byte buffer: fullness is kept in cnt, so all cells are usable.
#include "cb.h"

static unsigned int IncInd(const TCB* pcb, unsigned int ind) { return ind < pcb->buf_size - 1 ? ind + 1 : 0; }

void cb_Init(TCB* pcb, char* pbuf, unsigned int buf_size) {
  pcb->head = 0;
  pcb->tail = 0;
  pcb->cnt = 0;
  pcb->pbuf = pbuf;
  pcb->buf_size = buf_size;
}

void cb_Reset(TCB* pcb) {
  pcb->head = 0;
  pcb->tail = 0;
  pcb->cnt = 0;
}

bool cb_AddByte(TCB* pcb, char b) {
  // A zero-capacity buffer (not yet set up) is always full.
  if (pcb->cnt >= pcb->buf_size) return false;
  pcb->pbuf[pcb->head] = b;
  pcb->head = IncInd(pcb, pcb->head);
  pcb->cnt++;
  return true;
}

bool cb_GetByte(TCB* pcb, char* pb) {
  if (pcb->cnt == 0) return false;
  *pb = pcb->pbuf[pcb->tail];
  pcb->tail = IncInd(pcb, pcb->tail);
  pcb->cnt--;
  return true;
}

unsigned int cb_GetByteCnt(TCB* pcb) { return pcb->cnt; }
