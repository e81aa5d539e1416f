// A delay loop that only counts: one or two blocks of register-only Thumb
// instructions (NOPs, one ADDS/SUBS of a constant to a counter, one compare
// for equality, B and one BEQ/BNE) that come back to their first address.
// Nothing outside the core sees its passes, so an engine may run many of them
// in one step: the counter moved on, their cycles charged at once. The shapes
// compilers make of `while (n--) __NOP();` and `for (i = 0; i < n; i++) __NOP();`:
//   head: cmp r0, #0 / bne body      body: nop / subs r0, #1 / b head
//   head: nop / adds r3, #1 / cmp r0, r3 / bne head
#pragma once
#include <cstdint>
#include <functional>
#include <optional>

namespace board::thumb {

struct CountedLoop {
  static constexpr unsigned kMaxBlocks = 2;
  struct Span {
    uint32_t addr;
    uint32_t size;
  };
  Span blocks[kMaxBlocks];  // in the order a pass runs them, the first at the loop's head
  unsigned block_count;
  unsigned counter;      // the register that counts
  uint32_t step;         // added to it each pass (modulo 2^32)
  bool counted_first;    // the test of a pass sees the counter already stepped
  bool against_register; // the counter is compared with a register, else with `limit`
  unsigned limit_register;
  uint32_t limit;
};

// The loop whose head is at `head`, if the code there is one; `half` reads a
// halfword of code.
std::optional<CountedLoop> FindCountedLoop(uint32_t head, const std::function<uint16_t(uint32_t)>& half);

// Whole passes that run, from the head with `counter` and the compare's
// `limit`, before the pass that leaves the loop.
uint32_t PassesBeforeExit(const CountedLoop& loop, uint32_t counter, uint32_t limit);

}  // namespace board::thumb
