/*
 * Classifies Thumb halfwords by masking and comparing their bits, with no state kept between
 * calls. Decode first settles the length, then takes the cycles from Cycles32 or Cycles16 and
 * fills in the flags; Describe goes through Mnemonic and falls back to hex. The second halfword
 * matters only for 4-byte instructions. An encoding that none of the tests knows counts as one
 * cycle and no access.
 */
#include "thumb.h"

#include <bit>
#include <cstdio>

namespace board::thumb {

namespace {
// Top five bits of 0x1D, 0x1E or 0x1F start a 4-byte instruction; 0x1C is the 2-byte B, so 0xE7FE
// is short and 0xF000 long.
bool Is32Bit(uint16_t hw) { return (hw >> 11) >= 0x1D; }

std::string Reg(unsigned n) {
  static constexpr const char* kNames[16] = {"r0", "r1", "r2", "r3", "r4", "r5", "r6",  "r7",
                                             "r8", "r9", "r10", "r11", "r12", "sp", "lr", "pc"};
  return kNames[n & 15];
}

std::string RegList(unsigned low8, const char* extra) {
  std::string s;
  for (unsigned r = 0; r < 8; r++)
    if (low8 & (1u << r)) s += (s.empty() ? "" : ", ") + Reg(r);
  if (extra) s += (s.empty() ? "" : ", ") + std::string(extra);
  return "{" + s + "}";
}

std::string Hex16(uint16_t v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%04X", v);
  return buf;
}

// The mnemonic of a load or store, or empty.
std::string Mnemonic(uint16_t hw) {
  const unsigned rt = hw & 7, rn = (hw >> 3) & 7;
  if ((hw & 0xF800) == 0x4800)
    return "ldr " + Reg((hw >> 8) & 7) + ", [pc, #" + std::to_string((hw & 0xFF) * 4) + "]";
  if ((hw & 0xF000) == 0x5000) {
    static constexpr const char* kOps[8] = {"str", "strh", "strb", "ldrsb", "ldr", "ldrh", "ldrb", "ldrsh"};
    return std::string(kOps[(hw >> 9) & 7]) + " " + Reg(rt) + ", [" + Reg(rn) + ", " + Reg((hw >> 6) & 7) + "]";
  }
  const unsigned imm5 = (hw >> 6) & 0x1F;
  // Word offsets are stored divided by 4, byte offsets as they are: 0x6853 has imm5 = 1 and reads
  // ldr r3, [r2, #4].
  if ((hw & 0xE000) == 0x6000) {
    const bool byte = hw & 0x1000, load = hw & 0x0800;
    return std::string(load ? "ldr" : "str") + (byte ? "b " : " ") + Reg(rt) + ", [" + Reg(rn) + ", #" +
           std::to_string(imm5 * (byte ? 1 : 4)) + "]";
  }
  if ((hw & 0xF000) == 0x8000)
    return std::string(hw & 0x0800 ? "ldrh " : "strh ") + Reg(rt) + ", [" + Reg(rn) + ", #" +
           std::to_string(imm5 * 2) + "]";
  if ((hw & 0xF000) == 0x9000)
    return std::string(hw & 0x0800 ? "ldr " : "str ") + Reg((hw >> 8) & 7) + ", [sp, #" +
           std::to_string((hw & 0xFF) * 4) + "]";
  if ((hw & 0xFE00) == 0xB400) return "push " + RegList(hw & 0xFF, hw & 0x100 ? "lr" : nullptr);
  if ((hw & 0xFE00) == 0xBC00) return "pop " + RegList(hw & 0xFF, hw & 0x100 ? "pc" : nullptr);
  if ((hw & 0xF000) == 0xC000) {
    const unsigned base = (hw >> 8) & 7;
    const bool load = hw & 0x0800;
    // A load whose list includes the base register leaves the loaded value there, so no ! is
    // printed: 0xCB08 is ldmia r3, {r3}.
    const bool writeback = !load || !(hw & (1u << base));
    return std::string(load ? "ldmia " : "stmia ") + Reg(base) + (writeback ? "!, " : ", ") +
           RegList(hw & 0xFF, nullptr);
  }
  return {};
}
}  // namespace

namespace {
unsigned Cycles32(uint16_t hw, uint16_t next) {
  if ((hw & 0xF800) == 0xF000 && (next & 0xD000) == 0xD000) return 4;  // BL
  if ((hw & 0xFFE0) == 0xF380 && (next & 0xD000) == 0x8000) return 4;  // MSR
  if ((hw & 0xFFE0) == 0xF3E0 && (next & 0xD000) == 0x8000) return 3;  // MRS
  if (hw == 0xF3BF && (next & 0xFF00) == 0x8F00) return 4;             // DSB, DMB, ISB
  return 1;
}

unsigned Cycles16(uint16_t hw) {
  // The length of the register list, used only for PUSH, POP, LDM and STM.
  const unsigned n = static_cast<unsigned>(std::popcount(static_cast<unsigned>(hw & 0xFF)));
  if ((hw & 0xFFC0) == 0x4340) return kMulCycles;
  if ((hw & 0xFF00) == 0x4700) return 3;  // BX, BLX
  // ADD or MOV with PC as the destination: a branch.
  if (((hw & 0xFF00) == 0x4400 || (hw & 0xFF00) == 0x4600) && (((hw >> 4) & 8) | (hw & 7)) == 15) return 3;
  if ((hw & 0xF800) == 0x4800 || ((hw & 0xF000) >= 0x5000 && (hw & 0xF000) <= 0x9000)) return 2;
  if ((hw & 0xFE00) == 0xB400) return 1 + n + ((hw >> 8) & 1);            // PUSH
  // Bit 8 adds PC, one word and 3 cycles of refill: pop {r4, pc} (0xBD10) takes 1 + 1 + 4 = 6.
  if ((hw & 0xFE00) == 0xBC00) return 1 + n + ((hw & 0x100) ? 4 : 0);     // POP; +3 refill with PC
  if ((hw & 0xF000) == 0xC000) return 1 + n;                              // LDM, STM
  if ((hw & 0xF800) == 0xE000) return 3;                                  // B
  if (hw == 0xBF30 || hw == 0xBF20) return 2;                             // WFI, WFE
  // A conditional branch ends here too, at its cost when not taken; kTakenBranchExtra is not
  // included.
  return 1;
}
}  // namespace

Insn Decode(uint32_t addr, uint16_t hw, uint16_t next) {
  Insn i{};
  i.size = Is32Bit(hw) ? 4 : 2;
  if (i.size == 4) {
    // MSR PRIMASK, Rn
    i.unmasks = (hw & 0xFFF0) == 0xF380 && (next & 0xFF00) == 0x8800 && (next & 0xFF) == 0x10;
    i.cycles = Cycles32(hw, next);
    i.jumps = (hw & 0xF800) == 0xF000 && (next & 0xD000) == 0xD000;  // BL
    // The other fields stay zero from Insn{}: a BL has jumps set, but not branch, and no target.
    return i;
  }
  i.cycles = Cycles16(hw);
  // The ones that cost 3 or more for refilling the pipeline, less the loads and stores.
  i.jumps = (hw & 0xF800) == 0xE000 || (hw & 0xFF00) == 0x4700 || (hw & 0xFF00) == 0xBD00 ||
            (((hw & 0xFF00) == 0x4400 || (hw & 0xFF00) == 0x4600) && (((hw >> 4) & 8) | (hw & 7)) == 15);
  // Condition values 14 and 15 are not branches; 0xDF00 and up, for one, is SVC.
  i.conditional = (hw & 0xF000) == 0xD000 && (hw & 0x0E00) != 0x0E00;
  // The mask for PUSH and POP takes in bit 8, so LR or PC counts as a word: push {r4, lr} makes 2
  // accesses.
  if ((hw & 0xF800) == 0x4800 || (hw & 0xF000) == 0x5000 || (hw & 0xE000) == 0x6000 || (hw & 0xF000) == 0x8000 ||
      (hw & 0xF000) == 0x9000)
    i.accesses = 1;
  else if ((hw & 0xFE00) == 0xB400 || (hw & 0xFE00) == 0xBC00)
    i.accesses = static_cast<unsigned>(std::popcount(static_cast<unsigned>(hw & 0x1FF)));
  else if ((hw & 0xF000) == 0xC000)
    i.accesses = static_cast<unsigned>(std::popcount(static_cast<unsigned>(hw & 0xFF)));
  i.unmasks = hw == 0xB662;  // CPSIE i
  i.nop = hw == 0xBF00;
  if ((hw & 0xF800) == 0xE000) {
    i.branch = true;
    // Shifting left by 21 puts the offset's sign bit at bit 31; shifting back by only 20 extends
    // the sign and doubles the halfword count to bytes. The base is addr + 4, the value PC reads
    // as in Thumb code: 0xE7FE gives -4 and branches to itself.
    const int32_t offset = static_cast<int32_t>(static_cast<uint32_t>(hw & 0x7FF) << 21) >> 20;
    i.target = addr + 4 + static_cast<uint32_t>(offset);
  }
  return i;
}

std::string Describe(uint16_t hw, uint16_t next) {
  if (Is32Bit(hw)) return Hex16(hw) + " " + Hex16(next);
  const std::string m = Mnemonic(hw);
  return m.empty() ? Hex16(hw) : m + " (" + Hex16(hw) + ")";
}

}  // namespace board::thumb
