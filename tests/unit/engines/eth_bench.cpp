// Figures of the Ethernet code on the ARM image, printed, never asserted. Run with
//   unit_tests --gtest_also_run_disabled_tests --gtest_filter='EthBench.*'
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <vector>

#include "board.h"
#include "boardsim/eth_frames.h"
#include "engine/arm_engine.h"
#include "models/eth_mac.h"
#include "arm_images.h"

namespace {

using namespace board;

std::unique_ptr<ArmEngine> Load(Board& b) {
  const std::string path = ArmImagePath("boardcheck");
  std::string error;
  auto e = ArmEngine::Load(b, path, error);
  if (!e) ADD_FAILURE() << error;
  return e;
}

// Instructions from an echo request's arrival in the receive ring to the
// write of ETH_X_Tail that queues the reply, over 40 requests at different
// phases of the main loop.
TEST(EthBench, DISABLED_EchoRequestToReplyQueued) {
  for (size_t payload : {56u, 1400u}) {
    Board b;
    auto engine = Load(b);
    ASSERT_TRUE(engine);
    engine->RunFor(Seconds(8));
    EthPhy& phy = b.Get<EthPhy>();
    uint64_t arrived = 0;
    std::vector<uint64_t> took;
    phy.OnArrive([&](const EthFrame&) { arrived = engine->Instructions(); });
    const uint32_t write_ram = engine->SymbolAddress("_Z17ethernet_WriteRAMPvj").value_or(0) & ~1u;
    ASSERT_NE(write_ram, 0u);
    for (int i = 0; i < 40; i++) {
      EchoRequest q;
      q.src_mac = {2, 0, 0, 0, 0, 1};
      q.dst_mac = {0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A};
      q.src_ip = {169, 254, 254, 2};
      q.dst_ip = {169, 254, 254, 172};
      q.seq = static_cast<uint16_t>(i);
      q.payload.assign(payload, 0x5A);
      engine->RunFor(Micros(37) * static_cast<SimTime>(i + 1));
      phy.FromWire(BuildEchoRequest(q));
      // To the entry of ethernet_WriteRAM, then through it to its return.
      engine->SetBreakpoint(write_ram, true);
      engine->RunFor(Millis(20));
      ASSERT_TRUE(engine->AtBreakpoint());
      engine->SetBreakpoint(write_ram, false);
      const uint32_t ret = engine->ReadRegister(14) & ~1u;
      engine->SetBreakpoint(ret, true);
      engine->RunFor(Millis(20));
      ASSERT_TRUE(engine->AtBreakpoint());
      engine->SetBreakpoint(ret, false);
      took.push_back(engine->Instructions() - arrived);
      engine->RunFor(Millis(5));
    }
    std::sort(took.begin(), took.end());
    std::cout << "echo request of " << payload << " payload bytes to reply queued: median " << took[took.size() / 2]
              << " instructions (fewest " << took.front() << ", most " << took.back() << ")\n";
  }
}

// One call of eth_FrameProcessing with nothing received.
TEST(EthBench, DISABLED_IdleFrameProcessing) {
  Board b;
  auto engine = Load(b);
  ASSERT_TRUE(engine);
  engine->RunFor(Seconds(8));
  const uint32_t fp = engine->SymbolAddress("_Z19eth_FrameProcessingv").value_or(0) & ~1u;
  ASSERT_NE(fp, 0u);
  uint64_t fewest = ~uint64_t{0};
  for (int i = 0; i < 50; i++) {
    engine->SetBreakpoint(fp, true);
    engine->RunFor(Millis(10));
    ASSERT_TRUE(engine->AtBreakpoint());
    engine->SetBreakpoint(fp, false);
    const uint32_t ret = engine->ReadRegister(14) & ~1u;
    const uint64_t before = engine->Instructions();
    engine->SetBreakpoint(ret, true);
    engine->RunFor(Millis(10));
    ASSERT_TRUE(engine->AtBreakpoint());
    engine->SetBreakpoint(ret, false);
    fewest = std::min(fewest, engine->Instructions() - before);
    engine->RunFor(Micros(300));
  }
  std::cout << "idle eth_FrameProcessing: " << fewest << " instructions (fewest of 50 calls)\n";
}

}  // namespace
