// Exception entry and return of ARMv6-M on a plain register file and RAM,
// without the emulator.
#include <gtest/gtest.h>

#include <array>
#include <map>

#include "engine/armv6m_exceptions.h"

namespace {

using board::CpuReg;
using namespace board::armv6m;

// Word addresses from 0x20000000 to 0x20000FFC are the whole memory of the fake; any other load or
// store fails.
constexpr uint32_t kRam = 0x20000000, kRamSize = 0x1000;

class FakeCore : public Core {
 public:
  uint32_t Get(CpuReg r) const override {
    // Sp is an alias, not a register of its own: bit 1 of Control picks the Psp or the Msp slot,
    // here and in Set, so a change of Control switches stacks without moving a value.
    if (r == CpuReg::Sp) return (regs_[static_cast<int>(CpuReg::Control)] & 2) ? Reg(CpuReg::Psp) : Reg(CpuReg::Msp);
    return Reg(r);
  }
  void Set(CpuReg r, uint32_t v) override {
    if (r == CpuReg::Sp) r = (Reg(CpuReg::Control) & 2) ? CpuReg::Psp : CpuReg::Msp;
    regs_[static_cast<int>(r)] = v;
  }
  bool LoadWord(uint32_t addr, uint32_t& v) const override {
    // The unsigned subtraction covers both ends in one compare: an address below kRam wraps to a
    // huge offset, 0x20000FFC gives 0xFFC and passes, 0x20000FFD is refused.
    if (addr - kRam > kRamSize - 4) return false;
    auto it = ram_.find(addr);
    // A word not stored before reads as 0, like cleared RAM.
    v = it == ram_.end() ? 0 : it->second;
    return true;
  }
  bool StoreWord(uint32_t addr, uint32_t v) override {
    if (addr - kRam > kRamSize - 4) return false;
    ram_[addr] = v;
    return true;
  }
  // Reads the slot as it is, without the Sp alias, so a test can look at Msp and Psp whichever is
  // in use.
  uint32_t Reg(CpuReg r) const { return regs_[static_cast<int>(r)]; }
  // Drops the result of LoadWord: an address outside RAM reads as 0 here.
  uint32_t Word(uint32_t addr) const {
    uint32_t v = 0;
    LoadWord(addr, v);
    return v;
  }

 private:
  // Indexed by the CpuReg value. The zero fill leaves Control 0, so a new core starts on the main
  // stack.
  std::array<uint32_t, 21> regs_{};
  std::map<uint32_t, uint32_t> ram_;
};

struct EntryCase {
  const char* what;
  uint32_t sp;
  bool on_psp;       // thread mode on the process stack
  int running;       // the exception running (0: thread mode)
  // The stack pointer less the 32 bytes of eight words, rounded down to 8: 0x20000804 - 0x20 =
  // 0x200007E4, which becomes 0x200007E0.
  uint32_t frame;    // where the frame goes
  uint32_t exc_return;
  // Whether that rounding dropped 4 bytes; the stacked xPSR records it so that the return can add
  // them back.
  bool realigned;
};

// googletest finds this by argument lookup and names the case in its output instead of dumping the
// struct's bytes.
void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.what; }

class Entry : public ::testing::TestWithParam<EntryCase> {};

TEST_P(Entry, StacksTheFrameAndComesBackToTheCodeAsItWas) {
  const EntryCase& c = GetParam();
  FakeCore core;
  Exceptions exc(core);
  if (c.running) {  // entered from thread mode on the main stack
    // 0x100 above the tested pointer, so the outer frame (0x200006E0 in the nested case) stays
    // clear of the one under test.
    core.Set(CpuReg::Sp, c.sp + 0x100);
    ASSERT_FALSE(exc.Enter(c.running, 0x08000100));
  }
  // Control goes first, since the Sp write on the next line lands in the bank that Control
  // selects.
  core.Set(CpuReg::Control, c.on_psp ? 2 : 0);
  core.Set(CpuReg::Sp, c.sp);
  // A different value in each register, so that a word stacked in the wrong place shows.
  for (int r = 0; r <= 3; r++) core.Set(static_cast<CpuReg>(r), 0x100 + r);
  core.Set(CpuReg::R12, 0x112);
  core.Set(CpuReg::Lr, 0x08000201);
  core.Set(CpuReg::Xpsr, 0x60000000 | kThumbBit);

  // Exception numbers from 16 on are the external interrupts, so this is interrupt 5, number 21.
  ASSERT_FALSE(exc.Enter(16 + 5, 0x08000abc));

  EXPECT_EQ(exc.Ipsr(), 21);
  EXPECT_EQ(core.Reg(CpuReg::Control) & 2, 0u) << "the handler runs on the main stack";
  EXPECT_EQ(core.Reg(c.on_psp ? CpuReg::Psp : CpuReg::Msp), c.frame) << "the frame on the stack that was in use";
  EXPECT_EQ(core.Reg(CpuReg::Lr), c.exc_return);
  EXPECT_EQ(core.Word(c.frame), 0x100u);
  EXPECT_EQ(core.Word(c.frame + 16), 0x112u) << "r12";
  EXPECT_EQ(core.Word(c.frame + 20), 0x08000201u) << "lr";
  EXPECT_EQ(core.Word(c.frame + 24), 0x08000abcu) << "return address";
  // The number of the interrupted exception is expected in the low bits although the test wrote
  // xPSR without it: 18 in the nested case, 0 from thread mode.
  EXPECT_EQ(core.Word(c.frame + 28), 0x60000000u | kThumbBit | (c.realigned ? kRealignBit : 0) |
                                         static_cast<uint32_t>(c.running));
  EXPECT_EQ(exc.Xpsr() & 0x3F, 21u);

  // The handler clobbers what the frame keeps, then returns.
  for (int r = 0; r <= 3; r++) core.Set(static_cast<CpuReg>(r), 0);
  // Clears the flags too, so the 0x60000000 checked at the end can come from the frame alone.
  core.Set(CpuReg::Xpsr, kThumbBit);
  ASSERT_FALSE(exc.CheckReturn(c.exc_return));
  ASSERT_FALSE(exc.Return(c.exc_return));
  EXPECT_EQ(exc.Ipsr(), c.running);
  EXPECT_EQ(core.Reg(CpuReg::Control) & 2, c.on_psp ? 2u : 0u);
  // For the realigned case 0x200007E0 + 32 + 4 gives 0x20000804 again.
  EXPECT_EQ(core.Get(CpuReg::Sp), c.sp) << "the stack as it was";
  EXPECT_EQ(core.Reg(CpuReg::Pc), 0x08000abcu);
  EXPECT_EQ(core.Reg(CpuReg::R2), 0x102u);
  EXPECT_EQ(core.Reg(CpuReg::Lr), 0x08000201u);
  EXPECT_EQ(core.Reg(CpuReg::Xpsr) & 0xF0000000u, 0x60000000u) << "the flags come back";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Entry,
    ::testing::Values(EntryCase{"thread mode, main stack", 0x20000800, false, 0, 0x200007E0, kExcReturnThreadMsp, false},
                      EntryCase{"thread mode, process stack 4 off an 8-byte boundary", 0x20000804, true, 0,
                                0x200007E0, kExcReturnThreadPsp, true},
                      EntryCase{"nested in a handler", 0x20000600, false, 16 + 2, 0x200005E0, kExcReturnHandler,
                                false}));

TEST(Exceptions, RefuseWhatTheArchitectureFaultsOn) {
  FakeCore core;
  Exceptions exc(core);
  // A frame needs 32 bytes and 16 are left above the start of RAM, so it would begin at
  // 0x1FFFFFF0.
  core.Set(CpuReg::Sp, kRam + 16);
  const auto no_room = exc.Enter(3, 0x08000100);
  ASSERT_TRUE(no_room);
  EXPECT_EQ(*no_room, "no room for the frame of HardFault: SP is 0x20000010");
  EXPECT_EQ(exc.Ipsr(), 0) << "nothing changed";
  EXPECT_EQ(core.Get(CpuReg::Sp), kRam + 16);

  // The refused entry left the core in Thread mode, where an EXC_RETURN value is no valid branch
  // target.
  auto thread = exc.CheckReturn(kExcReturnThreadMsp);
  ASSERT_TRUE(thread);
  EXPECT_EQ(thread->what, "HardFault: branch to 0xFFFFFFF9 (an EXC_RETURN value) in Thread mode");

  core.Set(CpuReg::Sp, kRam + 0x800);
  // Puts the core in a handler, so that the next check judges the value itself and not the mode.
  ASSERT_FALSE(exc.Enter(11, 0x08000100));
  const auto invalid = exc.CheckReturn(0xFFFFFFF5);
  ASSERT_TRUE(invalid);
  EXPECT_EQ(invalid->kind, ReturnProblem::Kind::kFault);
  EXPECT_EQ(invalid->what, "HardFault: exception return with the invalid EXC_RETURN 0xFFFFFFF5");

  // A frame whose xPSR lost the Thumb bit faults at its return address.
  core.StoreWord(core.Get(CpuReg::Sp) + 28, 0);
  // The word cleared at offset 28 is the stacked xPSR; the return address at offset 24 is intact
  // and is what the problem reports.
  const auto arm_state = exc.Return(kExcReturnThreadMsp);
  ASSERT_TRUE(arm_state);
  EXPECT_EQ(arm_state->pc, 0x08000100u);

  // The process stack pointer out of RAM: no frame to unstack, a lockup.
  core.Set(CpuReg::Psp, 0x10000000);
  const auto lockup = exc.Return(kExcReturnThreadPsp);
  ASSERT_TRUE(lockup);
  EXPECT_EQ(lockup->kind, ReturnProblem::Kind::kLockup);
  EXPECT_EQ(lockup->what, "exception return finds no frame: PSP is 0x10000000");
}

TEST(Exceptions, TailChainKeepsTheFrame) {
  FakeCore core;
  Exceptions exc(core);
  core.Set(CpuReg::Sp, kRam + 0x800);
  ASSERT_FALSE(exc.Enter(16, 0x08000100));
  const uint32_t sp = core.Get(CpuReg::Sp);
  // Changes the running exception from 16 to 17 and sets Lr, with no unstacking and stacking in
  // between.
  exc.TailChain(17, kExcReturnThreadMsp);
  EXPECT_EQ(exc.Ipsr(), 17);
  EXPECT_EQ(core.Get(CpuReg::Sp), sp);
  EXPECT_EQ(core.Reg(CpuReg::Lr), kExcReturnThreadMsp);
  // One return undoes the single entry: the frame stacked for exception 16 still leads back to the
  // interrupted code.
  ASSERT_FALSE(exc.Return(kExcReturnThreadMsp));
  EXPECT_EQ(core.Reg(CpuReg::Pc), 0x08000100u);
  EXPECT_EQ(exc.Ipsr(), 0);
}

}  // namespace
