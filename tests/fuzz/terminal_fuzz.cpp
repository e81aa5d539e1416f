// Bytes from the far end of UART1 into the command terminal, as any terminal
// program (or line noise) may send them. Whatever arrives, the firmware keeps
// to its buffers, makes no access the board cannot honour, and sends nothing
// but its own replies; a reply may be cut short where the send buffer is full
// (the driver drops the rest of a string it cannot queue). Every input starts
// from the terminal just started (a snapshot), not from a boot of its own.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "serial_harness.h"
#include "snapshot.h"

namespace {

// Whether `out` is a sequence of the terminal's replies, each whole or cut short.
bool OnlyReplies(std::string_view out) {
  static constexpr std::string_view kReplies[] = {
      "session is not exists!\r\n>", "hello: >", "help function!\r\n", "\r\n>", "goodbuy!\r\n", "unknown cmd!\r\n>",
  };
  std::vector<bool> reachable(out.size() + 1, false);  // a reply may start here
  reachable[0] = true;
  for (size_t at = 0; at < out.size(); at++) {
    if (!reachable[at]) continue;
    for (std::string_view r : kReplies)
      for (size_t n = 1; n <= r.size() && at + n <= out.size() && out[at + n - 1] == r[n - 1]; n++)
        reachable[at + n] = true;
  }
  return reachable[out.size()];
}

struct Rig {
  test::ModuleHarness h{test::TerminalProgram, {}, test::SerialVectors()};
  test::PeerLog peer{h.Board()};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::Snapshot<Rig> started([](Rig& r) { r.h.Engine().RunFor(board::Millis(10)); });
  auto rig = started.Begin();
  rig->h.Board().Uart1Peer().Send(std::string_view(reinterpret_cast<const char*>(data), size));
  // Every byte on the line, then time for the longest reply.
  rig->h.Engine().RunFor(static_cast<board::SimTime>(size + 1) * test::CharTime(115200) + board::Millis(10));
  const std::string out = rig->peer.Take();
  FUZZ_CHECK(OnlyReplies(out), "the terminal sent what is not its replies: %s", out.c_str());
  const unsigned errors = rig->h.Board().Log().Count(board::AccessIssue::FirmwareError);
  FUZZ_CHECK(errors == 0, "%u firmware errors on the bus", errors);
  fuzz::CheckSameOutcome(data, size, out + " at " + std::to_string(rig->h.Board().GetClock().Now()));
  return 0;
}
