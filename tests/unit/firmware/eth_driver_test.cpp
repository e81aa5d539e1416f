// The Ethernet driver against the controller model: frames through both
// rings, across their ends, too long for the frame buffer, an eighth frame
// while seven wait, a full transmit ring; the PHY's mode field as the
// driver ORs it; ETH_STAT's frame count under a frame landing mid-update.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "boardsim/eth_frames.h"
#include "chip_lib.h"
#include "clk.h"
#include "eth_drv.h"
#include "itmr.h"
#include "models/eth_mac.h"
#include "module_harness.h"

extern "C" void ETHERNET_Handler(void);

namespace {

using board::Bytes;
using board::EthFrame;

const board::MacAddr kBoardMac = {0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A};

board::FunctionProgram::Vectors EthVectors() {
  auto v = test::TickVectors();
  v[16 + 18] = ETHERNET_Handler;
  return v;
}

// A frame to the board of n bytes whose bytes tell its number and offset.
Bytes FrameOf(size_t n, uint8_t tag) {
  Bytes f(n);
  std::copy(kBoardMac.begin(), kBoardMac.end(), f.begin());
  for (size_t i = 6; i < n; i++) f[i] = static_cast<uint8_t>(tag * 31 + i * 7);
  return f;
}

// Start-up as boardcheck does it, from inside the body.
void StartEthernet() {
  clk_CoreConfig();
  itmr_Init();
  ethernet_MACConfig();
}

struct RingCase {
  const char* what;
  std::vector<size_t> lengths;  // frames received and read one at a time
  uint16_t head_after;          // ETH_R_Head after the last one
};
void PrintTo(const RingCase& c, std::ostream* os) { *os << c.what; }

class ReceiveRing : public ::testing::TestWithParam<RingCase> {};

TEST_P(ReceiveRing, LastFrameArrivesIntactAndHeadEndsAfterIt) {
  const RingCase& c = GetParam();
  std::vector<Bytes> got;
  uint16_t head = 0xFFFF;
  test::ModuleHarness h(
      [&](board::Board& b) {
        StartEthernet();
        for (size_t i = 0; i < c.lengths.size(); i++) {
          b.Get<board::EthPhy>().FromWire(FrameOf(c.lengths[i], static_cast<uint8_t>(i)));
          itmr_Delay(3);
          static uint32_t buf[ETH_FRAME_BUF_SIZE / 4];
          const unsigned n = ethernet_ReadRAM(buf);
          got.emplace_back(reinterpret_cast<uint8_t*>(buf), reinterpret_cast<uint8_t*>(buf) + n);
        }
        head = MDR_ETHERNET1->ETH_R_Head;
      },
      {}, EthVectors());
  ASSERT_TRUE(h.RunToEnd());
  ASSERT_EQ(got.size(), c.lengths.size());
  for (size_t i = 0; i < got.size(); i++) EXPECT_EQ(got[i], FrameOf(c.lengths[i], static_cast<uint8_t>(i))) << i;
  EXPECT_EQ(head, c.head_after);
  EXPECT_EQ(h.Board().Get<board::EthMac>().Missed(), 0u);
}

// Records take 4 + the length rounded up to words; 1504 + 1504 = 0xBC0.
INSTANTIATE_TEST_SUITE_P(
    Wraps, ReceiveRing,
    ::testing::Values(RingCase{"status word in the ring's last word", {1500, 1500, 1080, 100}, 100},
                      RingCase{"data crossing the ring's end", {1500, 1500, 1000, 200}, 120},
                      RingCase{"frame ending on the ring's end", {1500, 1500, 1084}, 0},
                      RingCase{"odd lengths", {61, 63, 65, 1499}, 4 + 64 + 4 + 64 + 4 + 68 + 4 + 1500}),
    [](const auto& info) { return std::to_string(info.index); });

// A 1514-byte frame: 1500 bytes reach the buffer and not one more; the ring
// and the count still move past the whole frame, so the next one is intact.
TEST(EthDriver, LongFrameIsCutAtTheBufferAndPassedOverInTheRing) {
  struct {
    uint32_t buf[ETH_FRAME_BUF_SIZE / 4];
    uint32_t guard[8];
  } area;
  std::fill(std::begin(area.guard), std::end(area.guard), 0xA5A5A5A5u);
  unsigned n1 = 0, n2 = 0;
  Bytes second;
  test::ModuleHarness h(
      [&](board::Board& b) {
        StartEthernet();
        b.Get<board::EthPhy>().FromWire(FrameOf(1514, 1));
        b.Get<board::EthPhy>().FromWire(FrameOf(80, 2));
        itmr_Delay(5);
        n1 = ethernet_ReadRAM(area.buf);
        static uint32_t buf2[ETH_FRAME_BUF_SIZE / 4];
        n2 = ethernet_ReadRAM(buf2);
        second.assign(reinterpret_cast<uint8_t*>(buf2), reinterpret_cast<uint8_t*>(buf2) + n2);
      },
      {}, EthVectors());
  ASSERT_TRUE(h.RunToEnd());
  EXPECT_EQ(n1, 1514u);
  const Bytes want = FrameOf(1514, 1);
  EXPECT_TRUE(std::equal(want.begin(), want.begin() + 1500, reinterpret_cast<uint8_t*>(area.buf)));
  for (uint32_t g : area.guard) EXPECT_EQ(g, 0xA5A5A5A5u);
  EXPECT_EQ(second, FrameOf(80, 2));
}

// Seven frames wait at most; the eighth is dropped and counted, the seven
// are read back in order and then nothing.
TEST(EthDriver, EighthWaitingFrameIsDroppedAndCounted) {
  std::vector<unsigned> lengths;
  test::ModuleHarness h(
      [&](board::Board& b) {
        StartEthernet();
        for (int i = 0; i < 8; i++) b.Get<board::EthPhy>().FromWire(FrameOf(100 + i, static_cast<uint8_t>(i)));
        itmr_Delay(5);
        static uint32_t buf[ETH_FRAME_BUF_SIZE / 4];
        for (int i = 0; i < 9; i++) lengths.push_back(ethernet_ReadRAM(buf));
      },
      {}, EthVectors());
  ASSERT_TRUE(h.RunToEnd());
  EXPECT_EQ(lengths, (std::vector<unsigned>{100, 101, 102, 103, 104, 105, 106, 0, 0}));
  EXPECT_EQ(h.Board().Get<board::EthMac>().Missed(), 1u);
}

// With the cable out the transmitter holds its frames: 1000-byte records
// fill the ring after four (the fifth would leave no free word), then go
// out in order once the link is up, the later ones across the ring's end.
TEST(EthDriver, TransmitRingFillsWrapsAndKeepsOrder) {
  std::vector<unsigned> results;
  uint16_t tail_after = 0;
  test::ModuleHarness h(
      [&](board::Board& b) {
        StartEthernet();
        b.Get<board::EthPhy>().SetLink(false);
        static uint32_t buf[1000 / 4];
        for (int i = 0; i < 5; i++) {
          Bytes f = FrameOf(1000, static_cast<uint8_t>(i));
          std::memcpy(buf, f.data(), f.size());
          results.push_back(ethernet_WriteRAM(buf, 1000));
        }
        b.Get<board::EthPhy>().SetLink(true);
        itmr_Delay(10);
        for (int i = 5; i < 8; i++) {
          Bytes f = FrameOf(1000, static_cast<uint8_t>(i));
          std::memcpy(buf, f.data(), f.size());
          results.push_back(ethernet_WriteRAM(buf, 1000));
          itmr_Delay(3);
        }
        tail_after = MDR_ETHERNET1->ETH_X_Tail;
      },
      {}, EthVectors());
  std::vector<EthFrame> sent;
  h.Board().Get<board::EthPhy>().OnTransmit([&](const EthFrame& f) { sent.push_back(f); });
  ASSERT_TRUE(h.RunToEnd());
  EXPECT_EQ(results, (std::vector<unsigned>{1000, 1000, 1000, 1000, 0, 1000, 1000, 1000}));
  ASSERT_EQ(sent.size(), 7u);
  const int tags[] = {0, 1, 2, 3, 5, 6, 7};
  for (size_t i = 0; i < sent.size(); i++) EXPECT_EQ(sent[i], FrameOf(1000, static_cast<uint8_t>(tags[i]))) << i;
  // Seven records of 1008 bytes from 0x1000, wrapping at 0x2000.
  EXPECT_EQ(tail_after, 0x1000 + (7 * 1008) % 0x1000);
}

// An empty ring takes a frame that leaves one word free and refuses one
// that would fill it up to its head (which would read as empty).
TEST(EthDriver, EmptyTransmitRingKeepsOneWordFree) {
  unsigned fits = 1, too_big = 1;
  test::ModuleHarness h(
      [&](board::Board& b) {
        StartEthernet();
        b.Get<board::EthPhy>().SetLink(false);
        static uint32_t buf[4088 / 4];
        too_big = ethernet_WriteRAM(buf, 4088);
        fits = ethernet_WriteRAM(buf, 4084);
      },
      {}, EthVectors());
  ASSERT_TRUE(h.RunToEnd());
  EXPECT_EQ(too_big, 0u);
  EXPECT_EQ(fits, 4084u);
}

// The driver ORs the mode into the PHY's field: 10 Mbit/s after 100 stays 100.
TEST(EthDriver, PhyModeIsOredSoTenAfterHundredStaysHundred) {
  std::vector<uint64_t> rates;
  test::ModuleHarness h(
      [&](board::Board& b) {
        StartEthernet();
        rates.push_back(b.Get<board::EthPhy>().LineRate());
        for (unsigned char mode : {3, 1}) {
          ethernet_PHYInit(ETH_PHY_ADDR, mode);
          rates.push_back(b.Get<board::EthPhy>().LineRate());
        }
      },
      {}, EthVectors());
  ASSERT_TRUE(h.RunToEnd());
  EXPECT_EQ(rates, (std::vector<uint64_t>{10'000'000, 100'000'000, 100'000'000}));
  EXPECT_EQ(h.Board().Get<board::EthPhy>().Control() >> 11, ETH_PHY_ADDR);
}

// A dead PHY: the ready wait gives up after its bound instead of hanging.
TEST(EthDriver, PhyReadyWaitIsBounded) {
  board::FaultSet faults;
  faults.Add("phy");
  bool ready = true;
  uint32_t took = 0;
  test::ModuleHarness h(
      [&] {
        clk_CoreConfig();
        itmr_Init();
        ethernet_LowLevelInit();
        const uint32_t t0 = itmr_GetTick();
        ready = ethernet_PHYInit(ETH_PHY_ADDR, 1);
        took = itmr_GetTick() - t0;
      },
      faults, EthVectors());
  ASSERT_TRUE(h.RunToEnd());
  EXPECT_FALSE(ready);
  EXPECT_GE(took, uint32_t{ETH_PHY_READY_MS});
  EXPECT_LE(took, uint32_t{ETH_PHY_READY_MS + 5});
}

}  // namespace
