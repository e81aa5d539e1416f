// The few facts about ARMv6-M Thumb instructions the ARM engine needs
// around the emulator: length, memory accesses made, cycles, whether it may
// unmask interrupts, and a readable form of the loads and stores that can fault.
// Cycles as the Cortex-M0/M1 timing tables give them with memory of no wait
// states: data processing 1, loads and stores 2, LDM/STM/PUSH/POP 1+N (+3
// when POP loads PC), taken branches, BX, BLX and writes to PC 3, BL 4, MSR
// and barriers 4, MRS 3, WFI 2, MULS kMulCycles.
#pragma once
#include <cstdint>
#include <string>

namespace board::thumb {

// MULS on the core's multiplier: the Cortex-M1's normal (fast) one takes
// 3 cycles; its small iterative one would take 33.
inline constexpr unsigned kMulCycles = 3;
// What a conditional branch adds when it is taken.
inline constexpr unsigned kTakenBranchExtra = 2;

struct Insn {
  unsigned size;      // 2 or 4 bytes
  unsigned accesses;  // memory accesses the instruction makes, one per word of LDM/STM/PUSH/POP
  bool unmasks;       // CPSIE i or MSR PRIMASK: pending interrupts may become takeable
  bool nop;           // NOP: no effect at all
  bool branch;        // unconditional B
  uint32_t target;    // where that branch goes
  unsigned cycles;    // its cycles; a conditional branch's when not taken
  bool conditional;   // Bcc: kTakenBranchExtra more when taken
  bool jumps;         // always goes elsewhere: B, BL, BX, BLX, POP {pc}, a write to PC
};

// hw: the first halfword at addr; next: the halfword after it.
Insn Decode(uint32_t addr, uint16_t hw, uint16_t next);

// "ldr r3, [r2, #4]", "push {r4, lr}", ...; the hex encoding for anything else.
std::string Describe(uint16_t hw, uint16_t next);

inline constexpr uint16_t kWfi = 0xBF30;
inline constexpr uint16_t kWfe = 0xBF20;

}  // namespace board::thumb
