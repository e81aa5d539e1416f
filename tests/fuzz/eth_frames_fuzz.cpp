// Frames from the wire into the board's receive ring and through
// eth_FrameProcessing: random and mutated frames of any length the cable
// carries, in bursts that fill and wrap the ring. Whatever arrives, the
// firmware stays inside its buffers (ASan), makes no access the board
// cannot honour, and sends only well-formed ARP replies and echo replies,
// never more frames than it received.
// Every input starts from the board just through start-up (a snapshot).
// Input: records of [burst flag + length high, length low, bytes...].
#include <cstdint>
#include <string>
#include <vector>

#include "boardsim/eth_frames.h"
#include "clk.h"
#include "eth.h"
#include "eth_drv.h"
#include "fuzz_check.h"
#include "itmr.h"
#include "models/eth_mac.h"
#include "module_harness.h"
#include "snapshot.h"

extern "C" void ETHERNET_Handler(void);

namespace {

void EthernetProgram() {
  clk_CoreConfig();
  itmr_Init();
  ethernet_MACConfig();
  for (;;) {
    eth_FrameProcessing();
    (void)itmr_GetTick();
  }
}

board::FunctionProgram::Vectors EthVectors() {
  auto v = test::TickVectors();
  v[16 + 18] = ETHERNET_Handler;
  return v;
}

// A frame the board may send: an ARP reply or an ICMP echo reply, with sound lengths and checksums.
bool WellFormed(const board::Bytes& f) {
  using board::Be16;
  if (f.size() < 60 || f.size() > 1514) return false;
  if (Be16(f, 12) == 0x0806) return f.size() == 60 && Be16(f, 20) == 2;
  if (Be16(f, 12) != 0x0800 || f[14] != 0x45 || f[34] != 0 || f[35] != 0) return false;
  const size_t len = Be16(f, 16);
  if (len < 28 || 14 + len > f.size()) return false;
  return board::InternetChecksum(&f[14], 20) == 0 && board::InternetChecksum(&f[34], len - 20) == 0;
}

// The board with the program through start-up, and what it put on the wire.
struct Rig {
  test::ModuleHarness h{EthernetProgram, {}, EthVectors()};
  std::vector<board::Bytes> sent;
  Rig() {
    h.Board().Get<board::EthPhy>().OnTransmit([this](const board::EthFrame& f) { sent.push_back(f); });
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::Snapshot<Rig> started([](Rig& r) { r.h.Engine().RunFor(board::Millis(5)); });  // through start-up
  auto rig = started.Begin();
  board::EthPhy& phy = rig->h.Board().Get<board::EthPhy>();
  size_t at = 0, received = 0;
  while (at + 2 <= size) {
    const bool burst = data[at] & 0x80;
    size_t n = (static_cast<size_t>(data[at] & 0x07) << 8 | data[at + 1]);
    at += 2;
    n = std::min(n, size - at);
    board::Bytes frame(data + at, data + at + n);
    at += n;
    if (frame.size() < 14) frame.resize(14, 0);
    if (frame.size() > 1514) frame.resize(1514);
    // Mostly to the board, so the filter lets them in.
    if (!(frame[0] & 1)) {
      static const uint8_t kBoardMac[6] = {0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A};
      std::copy(kBoardMac, kBoardMac + 6, frame.begin());
    }
    board::PadFrame(frame);
    phy.FromWire(frame);
    received++;
    if (!burst) rig->h.Engine().RunFor(board::Millis(3));
  }
  rig->h.Engine().RunFor(board::Millis(20));
  const std::vector<board::Bytes>& sent = rig->sent;
  FUZZ_CHECK(sent.size() <= received, "%zu frames sent for %zu received", sent.size(), received);
  std::string outcome;
  for (const board::Bytes& f : sent) {
    FUZZ_CHECK(WellFormed(f), "the board sent %s", board::DescribeFrame(f).c_str());
    outcome += board::DescribeFrame(f) + "; ";
  }
  const unsigned errors = rig->h.Board().Log().Count(board::AccessIssue::FirmwareError);
  FUZZ_CHECK(errors == 0, "%u firmware errors on the bus", errors);
  fuzz::CheckSameOutcome(data, size, outcome + std::to_string(rig->h.Board().GetClock().Now()));
  return 0;
}
