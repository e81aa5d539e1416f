#include "counted_loop.h"

namespace board::thumb {

namespace {

// One instruction of a counted loop; anything else is not one.
struct Op {
  enum Kind { kNop, kStep, kCmpImm, kCmpReg, kB, kBcc } kind;
  unsigned rd = 0, rm = 0;  // kStep: rd; kCmpImm: rd; kCmpReg: rd and rm
  uint32_t imm = 0;         // kStep: the signed step; kCmpImm: the constant
  uint32_t target = 0;      // kB, kBcc
  bool eq = false;          // kBcc: BEQ, else BNE
};

std::optional<Op> Classify(uint32_t addr, uint16_t hw) {
  if (hw == 0xBF00) return Op{Op::kNop};
  // MOV Rd, Rd of any register but PC (GCC's NOP is mov r8, r8).
  if ((hw & 0xFF00) == 0x4600 && (((hw >> 4) & 8) | (hw & 7)) == ((hw >> 3) & 15) && ((hw >> 3) & 15) != 15)
    return Op{Op::kNop};
  if ((hw & 0xF000) == 0x3000) {  // ADDS / SUBS Rdn, #imm8
    const uint32_t imm = hw & 0xFF;
    return Op{Op::kStep, (hw >> 8) & 7u, 0, (hw & 0x0800) ? 0u - imm : imm};
  }
  if ((hw & 0xFC00) == 0x1C00 && (hw & 7) == ((hw >> 3) & 7)) {  // ADDS / SUBS Rd, Rd, #imm3
    const uint32_t imm = (hw >> 6) & 7;
    return Op{Op::kStep, hw & 7u, 0, (hw & 0x0200) ? 0u - imm : imm};
  }
  if ((hw & 0xF800) == 0x2800) return Op{Op::kCmpImm, (hw >> 8) & 7u, 0, hw & 0xFFu};
  if ((hw & 0xFFC0) == 0x4280) return Op{Op::kCmpReg, hw & 7u, (hw >> 3) & 7u};
  if ((hw & 0xF800) == 0xE000) {
    const int32_t offset = static_cast<int32_t>(static_cast<uint32_t>(hw & 0x7FF) << 21) >> 20;
    Op op{Op::kB};
    op.target = addr + 4 + static_cast<uint32_t>(offset);
    return op;
  }
  if ((hw & 0xFE00) == 0xD000) {  // BEQ, BNE
    const int32_t offset = static_cast<int32_t>(static_cast<uint32_t>(hw & 0xFF) << 24) >> 23;
    Op op{Op::kBcc};
    op.target = addr + 4 + static_cast<uint32_t>(offset);
    op.eq = (hw & 0x0100) == 0;
    return op;
  }
  return std::nullopt;
}

constexpr unsigned kMaxOps = 8;

// A block as the emulator cuts it: up to and including the first branch.
struct Block {
  uint32_t addr = 0, size = 0;
  Op ops[kMaxOps];
  unsigned count = 0;
  const Op& Last() const { return ops[count - 1]; }
};

std::optional<Block> DecodeBlock(uint32_t addr, const std::function<uint16_t(uint32_t)>& half) {
  Block b;
  b.addr = addr;
  for (uint32_t a = addr; b.count < kMaxOps; a += 2) {
    const auto op = Classify(a, half(a));
    if (!op) return std::nullopt;
    b.ops[b.count++] = *op;
    if (op->kind == Op::kB || op->kind == Op::kBcc) {
      b.size = a + 2 - addr;
      return b;
    }
  }
  return std::nullopt;
}

// Where a block goes next on the loop's way back to `head`: its taken branch
// or the address after it; `taken` says which.
bool GoesTo(const Block& b, uint32_t to, bool& taken) {
  const Op& last = b.Last();
  if (last.target == to) {
    taken = true;
    return true;
  }
  taken = false;
  return last.kind == Op::kBcc && b.addr + b.size == to;
}

uint32_t Inverse(uint32_t odd) {
  uint32_t x = odd;  // correct to 3 bits; each step doubles them
  for (int i = 0; i < 4; i++) x *= 2 - odd * x;
  return x;
}

}  // namespace

std::optional<CountedLoop> FindCountedLoop(uint32_t head, const std::function<uint16_t(uint32_t)>& half) {
  const auto first = DecodeBlock(head, half);
  if (!first) return std::nullopt;
  Block blocks[CountedLoop::kMaxBlocks] = {*first};
  bool taken[CountedLoop::kMaxBlocks] = {};
  unsigned n = 1;
  if (!GoesTo(blocks[0], head, taken[0])) {
    // Two blocks: the head's branch or its fall-through leads to one that comes back.
    const Op& last = blocks[0].Last();
    const uint32_t candidates[2] = {last.target, last.kind == Op::kBcc ? head + blocks[0].size : last.target};
    bool found = false;
    for (uint32_t next : candidates) {
      const auto second = DecodeBlock(next, half);
      if (!second || !GoesTo(*second, head, taken[1])) continue;
      blocks[1] = *second;
      taken[0] = next == last.target;
      found = true;
      break;
    }
    if (!found) return std::nullopt;
    n = 2;
  }

  CountedLoop loop{};
  loop.block_count = n;
  bool have_step = false, stepped = false, have_test = false;
  unsigned branches = 0;
  // The flag-setting instruction that the pass's one conditional branch reads.
  enum { kNone, kAgainstImm, kAgainstReg, kAgainstZero } test = kNone;
  unsigned compared = 0;
  for (unsigned i = 0; i < n; i++) {
    loop.blocks[i] = {blocks[i].addr, blocks[i].size};
    for (unsigned k = 0; k < blocks[i].count; k++) {
      const Op& op = blocks[i].ops[k];
      switch (op.kind) {
        case Op::kNop:
        case Op::kB: break;
        case Op::kStep:
          if (have_step) return std::nullopt;
          have_step = true;
          loop.counter = op.rd;
          loop.step = op.imm;
          if (!have_test) {
            stepped = true;
            test = kAgainstZero;
            compared = op.rd;
            loop.counted_first = true;
          }
          break;
        case Op::kCmpImm:
        case Op::kCmpReg:
          if (have_test) break;  // sets flags no branch of this pass reads
          test = op.kind == Op::kCmpImm ? kAgainstImm : kAgainstReg;
          compared = op.rd;
          loop.limit = op.imm;
          loop.limit_register = op.rm;
          loop.counted_first = stepped;
          break;
        case Op::kBcc:
          // It leaves the loop on Z: BNE staying in when taken, BEQ leaving when taken.
          if (++branches > 1 || test == kNone || op.eq == taken[i]) return std::nullopt;
          have_test = true;
          break;
      }
    }
  }
  if (!have_step || !have_test || branches != 1) return std::nullopt;
  // The compare must look at the counter (either way round) and nothing else that moves.
  if (test == kAgainstReg) {
    if (compared != loop.counter) std::swap(compared, loop.limit_register);
    if (compared != loop.counter || loop.limit_register == loop.counter) return std::nullopt;
    loop.against_register = true;
  } else if (compared != loop.counter) {
    return std::nullopt;
  }
  if (test == kAgainstZero) loop.limit = 0;
  // An even step may never meet the limit: such loops run as they are.
  if ((loop.step & 1) == 0) return std::nullopt;
  return loop;
}

uint32_t PassesBeforeExit(const CountedLoop& loop, uint32_t counter, uint32_t limit) {
  // Pass i (from 0) tests counter + (i + counted_first) * step against the limit.
  return (limit - counter) * Inverse(loop.step) - (loop.counted_first ? 1u : 0u);
}

}  // namespace board::thumb
