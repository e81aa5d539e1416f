// Frame processing against the controller model: which frames are answered
// and which stations the ARP table keeps.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "boardsim/eth_frames.h"
#include "clk.h"
#include "eth.h"
#include "eth_drv.h"
#include "itmr.h"
#include "models/eth_mac.h"
#include "module_harness.h"

// Runs the firmware's frame handling against the simulated board and checks what it transmits and
// what its ARP table holds afterwards. Process does the start-up, puts each frame on the wire,
// polls eth_FrameProcessing for a while and copies ARPTable into an Outcome; a transmit callback
// fills in the replies. ArpFrom and Ping build well-formed requests, and the negative cases spoil
// chosen bytes of them. Each Process call builds a new harness, so a test that depends on table
// history must pass its frames in one list.
extern "C" void ETHERNET_Handler(void);

namespace {

using board::Bytes;
using board::Ip4Addr;
using board::MacAddr;

const MacAddr kBoardMac = {0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A};
const Ip4Addr kBoardIp = {169, 254, 254, 172};

MacAddr StationMac(int n) { return {0x02, 0, 0, 0, 0, static_cast<uint8_t>(n)}; }
Ip4Addr StationIp(int n) { return {169, 254, 1, static_cast<uint8_t>(n)}; }

Bytes ArpFrom(int n, const Ip4Addr& asked) {
  return board::BuildArp(1, board::kBroadcastMac, StationMac(n), StationIp(n), MacAddr{}, asked);
}

struct Outcome {
  std::vector<Bytes> sent;
  std::vector<TARPTableElem> table;
};

// Boardcheck's start-up, then each frame from the wire, each followed by
// `gap_ms` of processing; `setup` runs first inside the program.
Outcome Process(const std::vector<Bytes>& frames, uint32_t gap_ms = 2, const board::FaultSet& faults = {}) {
  Outcome run;
  auto v = test::TickVectors();
  // The first 16 vectors of a Cortex-M table belong to the core, so index 34 is interrupt 18.
  v[16 + 18] = ETHERNET_Handler;
  test::ModuleHarness h(
      [&](board::Board& b) {
        clk_CoreConfig();
        itmr_Init();
        ethernet_MACConfig();
        // Taken by value because PadFrame changes the frame and the caller's list is const.
        for (Bytes f : frames) {
          board::PadFrame(f);
          b.Get<board::EthPhy>().FromWire(f);
          const uint32_t t0 = itmr_GetTick();
          while (!itmr_IsTime(t0, gap_ms)) eth_FrameProcessing();
        }
        // Copied as the program's last step, so the table shows the state after the final frame's
        // processing time.
        run.table.assign(ARPTable, ARPTable + ARP_TABLE_SIZE);
      },
      faults, v);
  // Hooked up before RunToEnd starts the program, so that no reply is missed.
  h.Board().Get<board::EthPhy>().OnTransmit([&](const board::EthFrame& f) { run.sent.push_back(f); });
  EXPECT_TRUE(h.RunToEnd(board::Seconds(120)));
  return run;
}

// MAC and IP must match within one entry, and an entry with a zero reg_time counts as empty.
bool Holds(const Outcome& r, const MacAddr& mac, const Ip4Addr& ip) {
  for (const TARPTableElem& e : r.table)
    if (e.reg_time != 0 && std::equal(mac.begin(), mac.end(), e.mac_addr.addr) &&
        std::equal(ip.begin(), ip.end(), e.ip4_addr.d8))
      return true;
  return false;
}

TEST(EthProcessing, ArpForOwnIpIsAnsweredToTheEthernetSource) {
  // ARP sender field and Ethernet source differ: the reply goes to the Ethernet source.
  Bytes req = board::BuildArp(1, board::kBroadcastMac, StationMac(1), StationIp(1), MacAddr{}, kBoardIp);
  const MacAddr other = StationMac(9);
  // Byte 22 is the ARP sender MAC: 14 bytes of Ethernet header plus 8 into the packet. The
  // Ethernet source at bytes 6 to 11 stays station 1.
  std::copy(other.begin(), other.end(), req.begin() + 22);
  const Outcome r = Process({req});
  ASSERT_EQ(r.sent.size(), 1u);
  const Bytes& f = r.sent[0];
  // An ARP reply is 14 + 28 = 42 bytes, padded to the 60-byte Ethernet minimum without its
  // checksum.
  EXPECT_EQ(f.size(), 60u);
  EXPECT_EQ(board::Field<6>(f, 0), StationMac(1));
  // The target MAC inside the reply is station 1 too, not the station 9 given in the request's
  // sender field.
  EXPECT_EQ(board::Field<6>(f, 32), StationMac(1));
  EXPECT_EQ(board::Field<4>(f, 38), StationIp(1));
  EXPECT_EQ(board::Field<6>(f, 22), kBoardMac);
}

TEST(EthProcessing, ArpForAnotherIpIsRecordedNotAnswered) {
  const Outcome r = Process({ArpFrom(3, {169, 254, 254, 9})});
  EXPECT_TRUE(r.sent.empty());
  EXPECT_TRUE(Holds(r, StationMac(3), StationIp(3)));
}

// One byte to overwrite, with `at` counted from the start of the Ethernet frame. The ARP hardware
// type fills bytes 14 and 15, so a 6 at 15 makes it 0x0006.
struct BadArp {
  const char* what;
  size_t at;
  uint8_t value;
};
void PrintTo(const BadArp& c, std::ostream* os) { *os << c.what; }
class BadArpPacket : public ::testing::TestWithParam<BadArp> {};

TEST_P(BadArpPacket, IsIgnoredAndNotRecorded) {
  // Asks for the board's own IP, which is answered when intact, so the silence comes from the
  // changed byte.
  Bytes f = ArpFrom(4, kBoardIp);
  f[GetParam().at] = GetParam().value;
  const Outcome r = Process({f});
  EXPECT_TRUE(r.sent.empty());
  EXPECT_FALSE(Holds(r, StationMac(4), StationIp(4)));
}

INSTANTIATE_TEST_SUITE_P(Fields, BadArpPacket,
                         ::testing::Values(BadArp{"hardware type 6", 15, 6}, BadArp{"protocol type 0x86DD", 16, 0x86},
                                           BadArp{"hardware length 8", 18, 8}, BadArp{"protocol length 16", 19, 16}),
                         [](const auto& info) { return std::to_string(info.index); });

TEST(EthProcessing, SeventeenthStationReplacesTheOldestAndARepeatOnlyRefreshes) {
  std::vector<Bytes> frames;
  for (int n = 1; n <= 16; n++) frames.push_back(ArpFrom(n, {169, 254, 254, 9}));
  frames.push_back(ArpFrom(1, {169, 254, 254, 9}));   // station 1 heard again: station 2 is now the oldest
  frames.push_back(ArpFrom(17, {169, 254, 254, 9}));  // replaces station 2
  const Outcome r = Process(frames);
  EXPECT_TRUE(Holds(r, StationMac(1), StationIp(1)));
  EXPECT_FALSE(Holds(r, StationMac(2), StationIp(2)));
  EXPECT_TRUE(Holds(r, StationMac(17), StationIp(17)));
  // Catches a repeat that took a second entry: station 1's repeat would then have pushed out
  // station 2, and station 17 would have pushed out station 3.
  for (int n = 3; n <= 16; n++) EXPECT_TRUE(Holds(r, StationMac(n), StationIp(n))) << n;
}

board::EchoRequest Ping(size_t payload) {
  board::EchoRequest q;
  q.src_mac = StationMac(5);
  q.dst_mac = kBoardMac;
  q.src_ip = StationIp(5);
  q.dst_ip = kBoardIp;
  q.ttl = 9;
  q.ip_id = 0x3344;
  // The cast wraps the pattern after sixteen bytes: i = 15 gives 0xFF and i = 16 gives 0x00.
  for (size_t i = 0; i < payload; i++) q.payload.push_back(static_cast<uint8_t>(0xF0 + i));
  return q;
}

// 32 bytes: IPv4 total length 60, a 74-byte reply; odd sizes sum the last byte as a low-addressed one.
TEST(EthProcessing, EchoRepliesAreValidForEvenAndOddPayloads) {
  // A frame is 14 + 20 + 8 bytes plus the payload, so 1457 gives 1499 and 0 gives an ICMP header
  // with no data.
  for (size_t payload : {32u, 1u, 33u, 1457u, 0u}) {
    const board::EchoRequest q = Ping(payload);
    const Outcome r = Process({board::BuildEchoRequest(q)});
    ASSERT_EQ(r.sent.size(), 1u) << payload;
    EXPECT_EQ(board::CheckEchoReply(r.sent[0], q), "") << payload;
  }
}

struct Unanswered {
  const char* what;
  std::function<void(Bytes&)> spoil;
};
void PrintTo(const Unanswered& c, std::ostream* os) { *os << c.what; }
class UnansweredPing : public ::testing::TestWithParam<Unanswered> {};

TEST_P(UnansweredPing, GetsNoReply) {
  Bytes f = board::BuildEchoRequest(Ping(56));
  GetParam().spoil(f);
  EXPECT_TRUE(Process({f}).sent.empty());
}

// The IP header starts at byte 14: total length at 16, protocol at 23, destination at 30 to 33,
// and the ICMP type follows at 34. For example, 0x46 at 14 claims a 24-byte header, and 0x05DC at
// 16 claims 1500 bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnansweredPing,
    ::testing::Values(Unanswered{"to the subnet broadcast", [](Bytes& f) { f[32] = f[33] = 255; }},
                      Unanswered{"to 255.255.255.255", [](Bytes& f) { std::fill(f.begin() + 30, f.begin() + 34, 255); }},
                      Unanswered{"with IP options", [](Bytes& f) { f[14] = 0x46; }},
                      Unanswered{"IPv6 version", [](Bytes& f) { f[14] = 0x65; }},
                      Unanswered{"total length 23", [](Bytes& f) { f[16] = 0; f[17] = 23; }},
                      Unanswered{"total length beyond the frame", [](Bytes& f) { f[16] = 0x05; f[17] = 0xDC; }},
                      Unanswered{"ICMP echo reply", [](Bytes& f) { f[34] = 0; }},
                      Unanswered{"UDP", [](Bytes& f) { f[23] = 17; }}),
    [](const auto& info) { return std::to_string(info.index); });

// A reply of 1514 bytes would not fit the 1500-byte send buffer.
TEST(EthProcessing, EchoWhoseReplyWouldNotFitIsNotAnswered) {
  EXPECT_TRUE(Process({board::BuildEchoRequest(Ping(1472))}).sent.empty());
  // 1458 bytes of payload make a reply of exactly 1500 bytes, the largest that fits.
  EXPECT_EQ(Process({board::BuildEchoRequest(Ping(1458))}).sent.size(), 1u);
}

// Without the 25 MHz oscillator nothing is read or answered, nothing recorded.
TEST(EthProcessing, Hse2FailureKeepsEthernetSilent) {
  board::FaultSet faults;
  faults.Add("hse2");
  const Outcome r = Process({ArpFrom(6, kBoardIp), board::BuildEchoRequest(Ping(8))}, 2, faults);
  EXPECT_TRUE(r.sent.empty());
  EXPECT_FALSE(Holds(r, StationMac(6), StationIp(6)));
}

}  // namespace
