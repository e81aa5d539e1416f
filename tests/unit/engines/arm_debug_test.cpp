// The ARM engine as a debugger drives it, on the shipped boardcheck image:
// breakpoints anywhere in the program, whatever idle time came before, and
// steps that run the code being debugged.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "board.h"
#include "engine/arm_engine.h"
#include "boardsim/session.h"
#include "arm_images.h"

namespace {

using namespace board;

std::string BoardcheckImage() { return ArmImagePath("boardcheck"); }

// boardcheck.elf on a board as boardsim sets it up.
struct DebugRun {
  std::unique_ptr<Session> session;
  ArmEngine* arm = nullptr;

  DebugRun() {
    SessionOptions o;
    o.program = BoardcheckImage();
    std::string error;
    session = Session::Create(o, error);
    if (!session) {
      ADD_FAILURE() << error;
      return;
    }
    arm = dynamic_cast<ArmEngine*>(&session->GetEngine());
    arm->SetDebuggerAttached(true);
  }
  SimTime Now() { return session->Now(); }
  // Function start (without the Thumb bit) and size.
  std::pair<uint32_t, uint32_t> Function(const std::string& name) {
    const auto sym = arm->Image().Symbols().Find(name);
    EXPECT_TRUE(sym) << name;
    return sym ? std::pair{static_cast<uint32_t>(sym->value) & ~1u, static_cast<uint32_t>(sym->size)}
               : std::pair{0u, 0u};
  }
  // Continues in slices as the GDB server does, until a stop or `limit`.
  bool ContinueToBreakpoint(SimTime limit) {
    while (Now() < limit) {
      arm->RunUntil(std::min(limit, Now() + Millis(1)));
      if (arm->AtBreakpoint()) return true;
      if (!arm->Stopped().empty()) return false;
    }
    return false;
  }
  std::vector<uint8_t> Ram() {
    std::vector<uint8_t> ram(ArmMemoryMap::kRamSize);
    EXPECT_TRUE(arm->ReadMemory(ArmMemoryMap::kRamBase, ram.size(), ram.data()));
    return ram;
  }
};

#define SKIP_UNLESS_BUILT() SKIP_UNLESS_ARM_IMAGE(BoardcheckImage())

constexpr const char* kConsoleWork = "_Z12console_Workv";
constexpr const char* kNeverCalled = "_Z9wnd_Mousev";  // no input opens the mouse window here

// The logos alone last 3 s; start-up is done well before 6 s.
constexpr SimTime kPastStartUp = Seconds(6);

TEST(ArmDebug, BreakpointThatIsNeverReachedChangesNothing) {
  SKIP_UNLESS_BUILT();
  DebugRun plain, watched;
  ASSERT_TRUE(plain.arm && watched.arm);
  watched.arm->SetBreakpoint(watched.Function(kNeverCalled).first, true);
  EXPECT_FALSE(watched.ContinueToBreakpoint(kPastStartUp));
  plain.ContinueToBreakpoint(kPastStartUp);
  EXPECT_EQ(watched.arm->Instructions(), plain.arm->Instructions());
  EXPECT_EQ(watched.arm->ReadRegister(15), plain.arm->ReadRegister(15));
  EXPECT_TRUE(watched.Ram() == plain.Ram()) << "RAM differs after 6 s";
  EXPECT_EQ(watched.session->GetBoard().GetLcd().GetCounts().Transactions(), plain.session->GetBoard().GetLcd().GetCounts().Transactions());
}

TEST(ArmDebug, BreakpointAfterTheLogosStopsThereOnEveryPassOfTheMainLoop) {
  SKIP_UNLESS_BUILT();
  DebugRun run;
  ASSERT_TRUE(run.arm);
  const auto [work, work_size] = run.Function(kConsoleWork);
  const auto [main_start, main_size] = run.Function("main");
  run.arm->SetBreakpoint(work, true);
  ASSERT_TRUE(run.ContinueToBreakpoint(kPastStartUp)) << "no stop by " << FormatTime(run.Now());
  EXPECT_EQ(run.arm->ReadRegister(15), work);
  EXPECT_GT(run.Now(), Seconds(3)) << "stopped before the logos were over";
  const uint32_t lr = run.arm->ReadRegister(14) & ~1u;
  EXPECT_TRUE(lr >= main_start && lr < main_start + main_size) << "returns to " << std::hex << lr;

  // Held, the board's time stands still.
  const SimTime held = run.Now();
  const uint64_t instructions = run.arm->Instructions();
  EXPECT_EQ(run.Now(), held);

  // The next pass of the main loop stops there again, well within a millisecond
  // (an idle pass is a few hundred instructions), and so does the tenth.
  for (int pass = 1; pass <= 10; pass++) {
    const SimTime from = run.Now();
    ASSERT_TRUE(run.ContinueToBreakpoint(from + Millis(50))) << "pass " << pass;
    EXPECT_EQ(run.arm->ReadRegister(15), work);
    EXPECT_LT(run.Now() - from, Millis(1)) << "pass " << pass << " took " << FormatTime(run.Now() - from);
  }
  EXPECT_GT(run.arm->Instructions(), instructions);
  run.arm->SetBreakpoint(work, false);
  EXPECT_FALSE(run.ContinueToBreakpoint(run.Now() + Millis(100)));
}

TEST(ArmDebug, StepRunsTheNextInstructionWithAnInterruptPending) {
  SKIP_UNLESS_BUILT();
  DebugRun run;
  ASSERT_TRUE(run.arm);
  const auto [work, work_size] = run.Function(kConsoleWork);
  run.arm->SetBreakpoint(work, true);
  ASSERT_TRUE(run.ContinueToBreakpoint(kPastStartUp));
  run.arm->SetBreakpoint(work, false);
  // PendSV, pending and of the highest priority, would run first on a free run.
  uint32_t vector = 0;
  ASSERT_TRUE(run.arm->ReadMemory(0x08000000 + 4 * Nvic::kPendSv, 4, reinterpret_cast<uint8_t*>(&vector)));
  run.arm->SetBreakpoint(vector & ~1u, true);
  run.session->GetBoard().GetNvic().SetPendingException(Nvic::kPendSv);
  // push, sub sp: the first two instructions of console_Work, in Thread mode.
  for (uint32_t expected : {work + 2, work + 4}) {
    run.arm->Step();
    EXPECT_EQ(run.arm->ReadRegister(15), expected);
    EXPECT_EQ(run.arm->ReadRegister(ArmEngine::kXpsr) & 0x3F, 0u) << "stepped into an exception";
  }
  // Let go, the pending exception is taken at once.
  ASSERT_TRUE(run.ContinueToBreakpoint(run.Now() + Millis(1)));
  EXPECT_EQ(run.arm->ReadRegister(15), vector & ~1u);
  EXPECT_EQ(run.arm->ReadRegister(ArmEngine::kXpsr) & 0x3F, static_cast<uint32_t>(Nvic::kPendSv));
}

}  // namespace
