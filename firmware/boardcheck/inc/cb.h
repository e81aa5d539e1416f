// Fixed-capacity circular byte buffer over storage owned by the caller.
// No locking: an owner shared with an interrupt masks that interrupt around
// each call on the main-loop side.
#pragma once
#include <stdint.h>

typedef struct {
  unsigned int head;      // where the next byte is written
  unsigned int tail;      // where the next byte is read
  unsigned int cnt;       // bytes stored, 0..buf_size
  char* pbuf;             // storage of buf_size bytes
  unsigned int buf_size;  // capacity
} TCB;

void cb_Init(TCB* pcb, char* pbuf, unsigned int buf_size);
void cb_Reset(TCB* pcb);
bool cb_AddByte(TCB* pcb, char b);
bool cb_GetByte(TCB* pcb, char* pb);
unsigned int cb_GetByteCnt(TCB* pcb);
