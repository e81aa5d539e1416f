// Common routines shared by every module.
#include "misc.h"

#include "chip_port.h"

uidiv_t uidiv(uint32_t dividend, uint32_t divisor) {
  uidiv_t res;
  res.q = dividend / divisor;
  res.r = dividend % divisor;
  return res;
}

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

// One pass is at least a NOP, a decrement and a branch: the DELAY_ counts
// assume one pass per CPU cycle, so each wait lasts at least its duration.
// Word-aligned, so a pass fetches the same three words from flash in every
// image whatever code comes before it (21 cycles at four wait states).
__attribute__((aligned(4))) void delay(uint32_t delay) {
  while (delay != 0) {
    __NOP();
    delay--;
  }
}

uint32_t CalcSum(const uint8_t* buf, uint32_t size) {
  uint32_t sum = 0;
  while (size > 1) {
    sum += (uint32_t)buf[0] | ((uint32_t)buf[1] << 8);
    buf += 2;
    size -= 2;
  }
  if (size) sum += buf[0];
  return sum;
}

uint16_t CalcHeaderCS(const uint8_t* buf, uint32_t size) {
  uint32_t s = CalcSum(buf, size);
  while (s > 0xFFFF) s = (s & 0xFFFF) + (s >> 16);
  return (uint16_t)~s;
}
