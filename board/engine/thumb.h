// The few facts about ARMv6-M Thumb instructions the ARM engine needs
// around the emulator: length, memory accesses made, whether it may unmask
// interrupts, and a readable form of the loads and stores that can fault.
#pragma once
#include <cstdint>
#include <string>

namespace board::thumb {

struct Insn {
  unsigned size;      // 2 or 4 bytes
  unsigned accesses;  // memory accesses the instruction makes, one per word of LDM/STM/PUSH/POP
  bool unmasks;       // CPSIE i or MSR PRIMASK: pending interrupts may become takeable
  bool nop;           // NOP: no effect at all
  bool branch;        // unconditional B
  uint32_t target;    // where that branch goes
};

// hw: the first halfword at addr; next: the halfword after it.
Insn Decode(uint32_t addr, uint16_t hw, uint16_t next);

// "ldr r3, [r2, #4]", "push {r4, lr}", ...; the hex encoding for anything else.
std::string Describe(uint16_t hw, uint16_t next);

inline constexpr uint16_t kWfi = 0xBF30;
inline constexpr uint16_t kWfe = 0xBF20;

}  // namespace board::thumb
