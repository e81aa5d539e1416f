// The Ethernet demonstration program on both engines: a system exception it
// has no handler for stops it in an endless loop (no more answers).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "arm_images.h"
#include "board.h"
#include "boardsim/eth_frames.h"
#include "engine/arm_engine.h"
#include "engine/host_engine.h"
#include "engine/program.h"
#include "models/eth_mac.h"

namespace {

using board::Millis;

const board::MacAddr kBoardMac = {0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A};
const board::MacAddr kStationMac = {0x02, 0, 0, 0, 0, 1};

// The program on the engine named, with what it sends on the wire.
struct Demo {
  // The engine is built on the board and, on the host, on the program, so both are declared before
  // it and destroyed after it.
  board::Board board;
  std::unique_ptr<board::HostProgram> program;
  std::unique_ptr<board::Engine> engine;
  std::vector<board::Bytes> sent;
  std::string error;

  explicit Demo(const std::string& engine_name) {
    if (engine_name == "arm") {
      engine = board::ArmEngine::Load(board, board::ArmImagePath("Ethernet"), error);
    } else {
      program = board::SharedObjectProgram::Load(BOARD_BIN_DIR "/Ethernet.so", error);
      // A failed load on either path leaves `engine` null and the reason in `error`; a test must
      // check that before it runs anything.
      if (program) engine = std::make_unique<board::HostEngine>(board, *program);
    }
    // Registered before the first RunFor, so the announcements at start-up are caught as well. The
    // callback holds `this`: a Demo must stay where it was built.
    board.Get<board::EthPhy>().OnTransmit([this](const board::EthFrame& f) { sent.push_back(f); });
  }

  // Only hands the frame to the PHY; the program gets to answer it during the next RunFor.
  void Ping() {
    board::EchoRequest q;
    q.src_mac = kStationMac;
    q.dst_mac = kBoardMac;
    q.src_ip = {169, 254, 254, 2};
    q.dst_ip = {169, 254, 254, 172};
    board::Bytes f = board::BuildEchoRequest(q);
    board::PadFrame(f);
    board.Get<board::EthPhy>().FromWire(f);
  }
};

struct ExcCase {
  std::string engine;
  int exception;
  // Also the end of the test's name, so letters and digits only.
  const char* name;
};
void PrintTo(const ExcCase& c, std::ostream* os) { *os << c.engine << " " << c.name; }

class DemoException : public ::testing::TestWithParam<ExcCase> {};

TEST_P(DemoException, StopsTheProgramInAnEndlessLoop) {
  const ExcCase& c = GetParam();
  if (c.engine == "arm") {
    SKIP_UNLESS_ARM_IMAGE(board::ArmImagePath("Ethernet"));
  }
  Demo d(c.engine);
  ASSERT_TRUE(d.engine) << d.error;
  d.engine->RunFor(Millis(3500));
  ASSERT_EQ(d.sent.size(), 3u) << "the three ARP announcements";
  d.Ping();
  // This answered ping is the control: 20 ms are enough for a reply, so silence over 200 ms after
  // the exception means that the program has stopped.
  d.engine->RunFor(Millis(20));
  ASSERT_EQ(d.sent.size(), 4u) << "answers a ping before the exception";

  d.board.GetNvic().SetPendingException(c.exception);
  // Gives the exception time to be taken before the next ping arrives, which might otherwise still
  // be answered.
  d.engine->RunFor(Millis(5));
  d.Ping();
  d.engine->RunFor(Millis(200));
  EXPECT_EQ(d.sent.size(), 4u) << "after " << c.name << " the program must not run on";
  // Silence alone would also fit an engine that halted on a fault; this check tells the two apart.
  EXPECT_EQ(d.engine->Stopped(), "") << "a loop, not a fault";
}

INSTANTIATE_TEST_SUITE_P(Engines, DemoException,
                         ::testing::Values(ExcCase{"host", board::Nvic::kNmi, "NMI"},
                                           ExcCase{"host", board::Nvic::kPendSv, "PendSV"},
                                           ExcCase{"host", board::Nvic::kSysTick, "SysTick"},
                                           ExcCase{"arm", board::Nvic::kNmi, "NMI"},
                                           ExcCase{"arm", board::Nvic::kPendSv, "PendSV"},
                                           ExcCase{"arm", board::Nvic::kSysTick, "SysTick"}),
                         [](const auto& info) { return info.param.engine + info.param.name; });

// SVC comes only from an SVC instruction, which the program has none of:
// its vector is the same stop as NMI's, PendSV's and SysTick's.
TEST(DemoException, SvcVectorIsTheSameStop) {
  SKIP_UNLESS_ARM_IMAGE(board::ArmImagePath("Ethernet"));
  board::Board board;
  std::string error;
  auto engine = board::ArmEngine::Load(board, board::ArmImagePath("Ethernet"), error);
  ASSERT_TRUE(engine) << error;
  const auto stop = engine->SymbolAddress("Stop_Handler");
  ASSERT_TRUE(stop);
  for (int exc : {board::Nvic::kNmi, board::Nvic::kSvc, board::Nvic::kPendSv, board::Nvic::kSysTick}) {
    uint32_t v = 0;
    // The vector table starts at the flash base with one word per exception number: NMI, number 2,
    // is read from 0x08000008.
    ASSERT_TRUE(engine->ReadMemory(0x08000000u + 4u * exc, 4, reinterpret_cast<uint8_t*>(&v)));
    // Bit 0 of a vector marks Thumb code and is not part of the address, so it is masked off on
    // both sides.
    EXPECT_EQ(v & ~1u, *stop & ~1u) << "vector " << exc;
  }
}

}  // namespace
