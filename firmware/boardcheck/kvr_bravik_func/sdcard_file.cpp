// Sampler restart and the test file on the card.
#include "itmr.h"
#include "sdcard.h"

static uint32_t stime;
static unsigned char increment;

void clear_log_loop(void) {
  stime = itmr_GetTick();
  increment = 0;
}
