// Countdown wait and decimal conversion.
#include "misc.h"

#include "chip_port.h"

uidiv_t uidiv(uint32_t dividend, uint32_t divisor) {
  uidiv_t res;
  res.q = dividend / divisor;
  res.r = dividend % divisor;
  return res;
}

// The digits of val, right-aligned in the last places of str; returns their count.
unsigned uint2text(uint32_t val, uint8_t* str, unsigned max_cnt) {
  if (max_cnt == 0) return 0;
  if (val == 0) {
    str[max_cnt - 1] = '0';
    return 1;
  }
  unsigned cnt = 0;
  uidiv_t d;
  d.q = val;
  while (d.q != 0 && cnt < max_cnt) {
    d = uidiv(d.q, 10);
    str[max_cnt - 1 - cnt] = (uint8_t)('0' + d.r);
    cnt++;
  }
  return cnt;
}

// One pass takes at least one CPU cycle, so DELAY(d) passes last at least d ns.
// Word-aligned, so a pass fetches the same three words from flash in every
// image whatever code comes before it (21 cycles at four wait states).
__attribute__((aligned(4))) void delay(uint32_t delay) {
  while (delay != 0) {
    __NOP();
    delay--;
  }
}
