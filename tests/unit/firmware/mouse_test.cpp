// The PS/2 mouse driver against the mouse model: the start-up handshake on
// the lines, and movement packets turned into pointer cells and buttons.
#include <gtest/gtest.h>

#include <functional>

#include "clk.h"
#include "input_harness.h"
#include "itmr.h"
#include "keyboard.h"
#include "mouse.h"

namespace {

using board::Millis;

// A mouse in the PS/2 socket and a program body that starts the firmware
// as boardcheck does, then hands the socket to the mouse driver.
class MouseRig {
 public:
  // The harness body captures `this`, so a rig must stay where it was built. The mouse is plugged
  // in before Run starts the program.
  explicit MouseRig(const board::FaultSet& faults = {})
      : h_([this] { Body(); }, faults, test::InputVectors()) {
    h_.Board().PlugPs2(board::Ps2Plug::kMouse);
  }
  board::Board& Board() { return h_.Board(); }
  board::Ps2Mouse& Mouse() { return h_.Board().GetMouse(); }
  // Stores the test's steps before the harness runs, because Body ends by calling then_, and
  // calling an empty std::function throws.
  bool Run(std::function<void()> then) {
    then_ = std::move(then);
    return h_.RunToEnd();
  }

 private:
  void Body() {
    clk_CoreConfig();
    itmr_Init();
    keyboard_Init();
    test::ChoosePs2(WND_CHOOSE_MOUSE);
    then_();
  }
  // Declared before h_ so that it is built earlier and destroyed later than the harness whose body
  // uses it.
  std::function<void()> then_;
  test::ModuleHarness h_;
};

// Keeps the order of the bytes but drops their parity flag, which a test has to check on the
// original list.
std::vector<uint8_t> Values(const std::vector<board::Ps2Device::HostByte>& bytes) {
  std::vector<uint8_t> v;
  for (const auto& b : bytes) v.push_back(b.value);
  return v;
}

TEST(Mouse, InitializeResetsEnablesAndSetsRateAndResolution) {
  MouseRig rig;
  // Starts at the opposite of the expected answer, so the check cannot pass if the body never gets
  // to the assignment.
  uint8_t answered = 0;
  uint32_t took = 0;
  TMousePos start{};
  ASSERT_TRUE(rig.Run([&] {
    const uint32_t t0 = itmr_GetTick();
    answered = mouse_Initialize();
    took = itmr_GetTick() - t0;
    start = mouse_GetPos();
  }));
  EXPECT_EQ(answered, 1);
  // In PS/2 terms: 0xFF resets, 0xF4 enables reporting, 0xF3 sets the sample rate to the next byte
  // (10), and 0xE8 sets the resolution to the next byte (1). The two arguments count as commands
  // in the timing below.
  EXPECT_EQ(Values(rig.Mouse().FromHost()), (std::vector<uint8_t>{0xFF, 0xF4, 0xF3, 10, 0xE8, 1}));
  for (const auto& b : rig.Mouse().FromHost()) EXPECT_TRUE(b.parity_ok) << "byte " << int(b.value);
  EXPECT_TRUE(rig.Mouse().Reporting());
  EXPECT_EQ(rig.Mouse().SampleRate(), 10);
  EXPECT_EQ(rig.Mouse().Resolution(), 1);
  // Six commands, each followed by 200 ms.
  EXPECT_GE(took, 1206u);
  // The lower limit is 6 x 201, since a wait for more than 200 ms ends at the 201st tick. The
  // upper limit leaves 14 ticks for sending the bytes themselves.
  EXPECT_LE(took, 1220u);
  EXPECT_EQ(start.x, 10u) << "the pointer starts in the middle cell";
  EXPECT_EQ(start.y, 3u);
  // The sum is 0 only if none of the three buttons is reported.
  EXPECT_EQ(start.L + start.R + start.M, 0);
}

TEST(Mouse, WithoutAMouseInitializeSaysSoAfterSixQuickFailures) {
  board::FaultSet faults;
  faults.Add("mouse-absent");
  MouseRig rig(faults);
  uint8_t answered = 1;
  uint32_t took = 0;
  ASSERT_TRUE(rig.Run([&] {
    const uint32_t t0 = itmr_GetTick();
    answered = mouse_Initialize();
    took = itmr_GetTick() - t0;
  }));
  EXPECT_EQ(answered, 0);
  EXPECT_TRUE(rig.Mouse().FromHost().empty());
  // The same limits as with a mouse: a command that fails does not shorten the wait after it.
  EXPECT_GE(took, 1206u);
  EXPECT_LE(took, 1220u);
  // The lines are let go again: the keyboard could use them.
  EXPECT_FALSE(rig.Board().GetPort('E').IsOutput(5));
  EXPECT_FALSE(rig.Board().GetPort('E').IsOutput(8));
}

// A movement to send and the result expected from it. The values in `expect` stand in the order x,
// y, L, R, M.
struct Packet {
  const char* what;
  int dx, dy;
  bool left, right, middle;
  TMousePos expect;  // cell and buttons after mouse_GetPos
};

// One run, packet after packet: the pointer carries over from line to line.
const Packet kPackets[] = {
    {"6 right: one cell right", 6, 0, false, false, false, {11, 3, 0, 0, 0}},
    {"the same X byte again does not move", 6, 0, false, false, false, {11, 3, 0, 0, 0}},
    {"6 left: back", -6, 0, false, false, false, {10, 3, 0, 0, 0}},
    {"Y 8 moves one row down the module's rows", 0, 8, false, false, false, {10, 4, 0, 0, 0}},
    {"far right stops at pixel 120, column 20", 127, 0, false, false, false, {20, 4, 0, 0, 0}},
    {"far left stops at column 0", -128, 0, false, false, false, {0, 4, 0, 0, 0}},
    {"far up stops at row 0", 0, -100, false, false, false, {0, 0, 0, 0, 0}},
    {"far down stops at pixel 56, row 7", 0, 100, false, false, false, {0, 7, 0, 0, 0}},
    {"left button (byte 1 = 0x09), pixel 1", 1, 1, true, false, false, {0, 7, 1, 0, 0}},
    {"right button, pixel 3", 2, 2, false, true, false, {0, 7, 0, 1, 0}},
    {"middle button, pixel 6", 3, 3, false, false, true, {1, 7, 0, 0, 1}},
    {"12 right, pixel 18", 12, 0, false, false, false, {3, 7, 0, 0, 0}},
    {"byte 0xF4 is 12 left, pixel 6", -12, 0, false, false, false, {1, 7, 0, 0, 0}},
};

// The pointer is kept in pixels, 6 to a column and 8 to a row. It starts at x = 60, column 10; 6
// to the right gives 66, column 11. At the left edge the moves of 1, 2 and 3 add up to pixel 6, so
// column 1 is reached only with the third. Since a repeated X byte does not move the pointer,
// neighbouring rows that are meant to move it sideways use different values.
TEST(Mouse, PacketsMoveThePointerAndReportButtons) {
  MouseRig rig;
  std::vector<TMousePos> seen;
  std::vector<bool> pending;
  TMousePos idle{};
  ASSERT_TRUE(rig.Run([&] {
    ASSERT_EQ(mouse_Initialize(), 1);
    for (const Packet& p : kPackets) {
      ASSERT_TRUE(rig.Mouse().Move(p.dx, p.dy, p.left, p.right, p.middle));
      const uint32_t t0 = itmr_GetTick();
      // Waits for the packet, but gives up after 50 ms so that a lost one shows as a failed row
      // and not as a hang.
      while (!mouse_GetState(nullptr) && !itmr_IsTime(t0, 50)) {
      }
      // Asked again to record whether the wait ended with a packet or by time. This must come
      // before mouse_GetPos, which takes the pending packet; mouse_GetState only looks.
      pending.push_back(mouse_GetState(nullptr));
      seen.push_back(mouse_GetPos());
      itmr_Delay(5);
    }
    idle = mouse_GetPos();  // nothing pending
  }));
  // An ASSERT that fails in the body ends only the body, so a run cut short is caught here by its
  // missing rows.
  ASSERT_EQ(seen.size(), std::size(kPackets));
  for (size_t i = 0; i < seen.size(); i++) {
    const Packet& p = kPackets[i];
    EXPECT_TRUE(pending[i]) << p.what;
    EXPECT_EQ(seen[i].x, p.expect.x) << p.what;
    EXPECT_EQ(seen[i].y, p.expect.y) << p.what;
    EXPECT_EQ(seen[i].L, p.expect.L) << p.what;
    EXPECT_EQ(seen[i].R, p.expect.R) << p.what;
    EXPECT_EQ(seen[i].M, p.expect.M) << p.what;
  }
  EXPECT_EQ(idle.x, seen.back().x) << "with nothing pending the pointer stays";
  EXPECT_EQ(idle.y, seen.back().y);
}

}  // namespace
