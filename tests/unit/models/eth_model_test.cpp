// The Ethernet controller and PHY models at register level.
#include <gtest/gtest.h>

#include "boardsim/eth_frames.h"
#include "models/eth_mac.h"

namespace {

using namespace board;

constexpr uint32_t kMacT = 0x02, kMacM = 0x04, kMacH = 0x06, kHash0 = 0x08, kRCfg = 0x18, kXCfg = 0x1A, kGCfg = 0x1C,
                   kIfr = 0x22, kRHead = 0x28, kXTail = 0x2A, kRTail = 0x2C, kXHead = 0x2E, kStat = 0x30,
                   kPhyControl = 0x34, kPhyStatus = 0x36;

struct Rig {
  Clock clock;
  FaultSet faults;
  AccessLog log;
  bool clocked = true;
  EthPhy phy{clock, faults, [this] { return clocked; }};
  EthMac mac{phy, log};
  std::vector<EthFrame> wire;

  // As the driver leaves it: PHY out of reset, own address 34:12:78:56:BC:9A, rings running.
  Rig() {
    phy.OnTransmit([this](const EthFrame& f) { wire.push_back(f); });
    mac.Write(kPhyControl, 28u << 11 | 1u, 2);
    mac.Write(kMacT, 0x3412, 2);
    mac.Write(kMacM, 0x7856, 2);
    mac.Write(kMacH, 0xBC9A, 2);
    mac.Write(kRCfg, 0x840E, 2);
    mac.Write(kXCfg, 0x81FA, 2);
    mac.Write(kGCfg, 0x00000080, 4);
    Run(Millis(1));
  }
  void Run(SimTime t) { clock.AdvanceTo(clock.Now() + t); }
  unsigned Count() { return (mac.Read(kStat, 2) >> 5) & 7u; }
  void Deliver(MacAddr dst, size_t n = 60) {
    Bytes f(n, 0x55);
    std::copy(dst.begin(), dst.end(), f.begin());
    phy.FromWire(f);
    Run(Millis(1));
  }
};

const MacAddr kOwn = {0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A};

// Software reads a count of 2, a third frame lands, software writes 1: two remain.
TEST(EthModel, FrameLandingBetweenReadAndWriteOfStatStillCounts) {
  Rig r;
  r.Deliver(kOwn);
  r.Deliver(kOwn);
  const uint32_t seen = r.mac.Read(kStat, 2);
  r.Deliver(kOwn);
  r.mac.Write(kStat, seen - 0x20, 2);
  EXPECT_EQ(r.Count(), 2u);
  r.mac.Write(kStat, 0x00E0, 2);  // software cannot raise the count
  EXPECT_EQ(r.Count(), 2u);
}

TEST(EthModel, AddressFilter) {
  struct Case {
    const char* what;
    MacAddr dst;
    uint16_t r_cfg;
    bool taken;
  };
  // The multicast address whose CRC's top six bits are 63 (HASH3 bit 15).
  MacAddr hashed{};
  for (unsigned n = 0; n < 100000; n++) {
    MacAddr m = {0x01, 0x00, 0x5E, static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
    uint32_t crc = 0xFFFFFFFFu;
    for (uint8_t b : m) {
      crc ^= b;
      for (int i = 0; i < 8; i++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    if ((~crc >> 26) == 63) {
      hashed = m;
      break;
    }
  }
  const Case cases[] = {
      {"own address", kOwn, 0x840E, true},
      {"another station", {0x02, 0, 0, 0, 0, 9}, 0x840E, false},
      {"broadcast", kBroadcastMac, 0x840E, true},
      {"broadcast, not enabled", kBroadcastMac, 0x840C, false},
      {"multicast, not enabled", hashed, 0x840E, false},
      {"multicast in the hash", hashed, 0x840F, true},
      {"without address check", {0x02, 0, 0, 0, 0, 9}, 0x8406, true},
  };
  for (const Case& c : cases) {
    Rig r;
    r.mac.Write(kHash0 + 6, 0x8000, 2);
    r.mac.Write(kRCfg, c.r_cfg, 2);
    r.Deliver(c.dst);
    EXPECT_EQ(r.Count(), c.taken ? 1u : 0u) << c.what;
  }
}

// Holding the resets puts the receive tail and count and the transmit head
// back, and keeps the receiver closed until they are released.
TEST(EthModel, GcfgResetsRewindTheRings) {
  Rig r;
  r.Deliver(kOwn);
  ASSERT_EQ(r.Count(), 1u);
  EXPECT_EQ(r.mac.Read(kRTail, 2), 64u);
  r.mac.Write(kGCfg, 0x00030080, 4);
  EXPECT_EQ(r.Count(), 0u);
  EXPECT_EQ(r.mac.Read(kRTail, 2), 0u);
  EXPECT_EQ(r.mac.Read(kXHead, 2), 0x1000u);
  r.Deliver(kOwn);
  EXPECT_EQ(r.Count(), 0u) << "a frame stored while the receiver is held";
  r.mac.Write(kGCfg, 0x00000080, 4);
  r.Deliver(kOwn);
  EXPECT_EQ(r.Count(), 1u);
  EXPECT_EQ(r.mac.Read(kRTail, 2), 64u) << "stored from the start of the ring";
}

// A 42-byte record goes out padded to 60 bytes; the head moves past its status word.
TEST(EthModel, ShortFrameIsPaddedAndHeadPassesTheRecord) {
  Rig r;
  auto& buf = r.mac.PacketBuffer();
  buf.Write(0x1000, 42, 4);
  for (uint32_t i = 0; i < 11; i++) buf.Write(0x1004 + 4 * i, 0x11111111u * (i + 1), 4);
  buf.Write(0x1004 + 44, 0, 4);
  r.mac.Write(kXTail, 0x1004 + 48, 2);
  r.Run(Millis(1));
  ASSERT_EQ(r.wire.size(), 1u);
  EXPECT_EQ(r.wire[0].size(), 60u);
  EXPECT_EQ(r.wire[0][40], 0xBB);
  EXPECT_EQ(r.wire[0][42], 0);
  EXPECT_EQ(r.mac.Read(kXHead, 2), 0x1004u + 48);
  EXPECT_TRUE(r.mac.Read(kIfr, 2) & 0x100);
}

// READY comes after the release of nRST while clocked; never with the phy fault or without the clock.
TEST(EthModel, PhyReady) {
  struct Case {
    const char* what;
    bool clocked;
    bool fault;
    bool ready;
  };
  for (const Case& c : {Case{"clocked", true, false, true}, Case{"phy fault", true, true, false},
                        Case{"no 25 MHz clock", false, false, false}}) {
    Rig r;
    r.mac.Write(kPhyControl, 0, 2);
    r.clocked = c.clocked;
    if (c.fault) r.faults.Add("phy");
    r.mac.Write(kPhyControl, 1, 2);
    r.Run(Millis(5));
    EXPECT_EQ((r.mac.Read(kPhyStatus, 2) & 0x10) != 0, c.ready) << c.what;
  }
}

// Link and activity indications: LED1 with the link, LED3 for a while after a frame.
TEST(EthModel, PhyLeds) {
  Rig r;
  EXPECT_EQ(r.mac.Read(kPhyStatus, 2) & 0x0A, 0x02);
  r.Deliver(kOwn);
  EXPECT_EQ(r.mac.Read(kPhyStatus, 2) & 0x0A, 0x0A);
  r.Run(EthPhy::kActivityTime);
  EXPECT_EQ(r.mac.Read(kPhyStatus, 2) & 0x0A, 0x02);
  r.phy.SetLink(false);
  EXPECT_EQ(r.mac.Read(kPhyStatus, 2) & 0x0A, 0x00);
  r.Deliver(kOwn);  // the cable is out: nothing arrives
  EXPECT_EQ(r.Count(), 1u);
}

}  // namespace
