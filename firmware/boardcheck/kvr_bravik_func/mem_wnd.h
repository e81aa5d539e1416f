// What the byte-test windows of the F-RAM, EEPROM and MRAM share: from
// element `first` on, read, erase (0xFF into the one selected byte), write
// the generated number, generate a number, and the address editor (0..100).
// The editor starts at 0 but the address in use starts at 100 and follows
// the editor only once an edit of it ends, accepted or cancelled.
#pragma once
#include <stdint.h>

#include "console.h"

typedef struct {
  TWnd* wnd;
  TWENumEdit* address;
  unsigned char first;  // element of "Чтение из памяти"; the others follow it
  unsigned char (*read)(unsigned int address);
  void (*write)(unsigned char byte, unsigned int address);
  unsigned char address_val;
  unsigned char generated_num;
  unsigned char read_byte;
} TMemByteWnd;

// Initial address editor and address in use of a byte window.
#define MEMWND_ADDRESS_EDIT {0, 0, 100, 3, {0}, 0, 0}
#define MEMWND_ADDRESS_VAL 100

// The window's event routine after its own elements: always false.
bool memwnd_Event(TMemByteWnd* w, uint32_t code);
// An address in use (or sector) taken from the editor that just ended.
unsigned char memwnd_EditedAddress(const TWENumEdit* address);
