// The command terminal over UART1, as a host terminal program sees it: the
// replies to each line, line endings and lengths, bad input, throughput.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "chip_lib.h"
#include "clk.h"
#include "itmr.h"
#include "serial_harness.h"
#include "terminal.h"
#include "uart.h"

namespace {

using board::Millis;
using board::SimTime;

// The replies are compared byte for byte, so their spelling is part of the expectation and changes
// only together with the firmware. Each one ends with the prompt ">" except kBye, which closes the
// session.
constexpr const char* kRefused = "session is not exists!\r\n>";
constexpr const char* kHello = "hello: >";
constexpr const char* kHelp = "help function!\r\n\r\n>";
constexpr const char* kBye = "goodbuy!\r\n";
constexpr const char* kUnknown = "unknown cmd!\r\n>";

// Each object is a board of its own with the terminal program running and no session open. What a
// test sends through one object builds on the state left by its earlier lines.
class TerminalLine {
 public:
  TerminalLine() { h.Engine().RunFor(Millis(10)); }  // through start-up
  // Sends `in`, lets the terminal answer, returns what the peer read meanwhile.
  std::string Exchange(const std::string& in, SimTime answer = Millis(10)) {
    // The wait covers sending the input and then a fixed time for the reply. At ten bits a
    // character the 19 bytes of kHelp take about 1.65 ms, well inside the default 10 ms. A much
    // longer reply needs a larger `answer`, or its tail would turn up in the next exchange.
    h.Board().Uart1Peer().Send(in);
    h.Engine().RunFor(in.size() * test::CharTime(115200) + answer);
    return peer.Take();
  }
  unsigned FirmwareErrors() { return h.Board().Log().Count(board::AccessIssue::FirmwareError); }

  // Declared before `peer`, which is built from h.Board(); members are initialised in this order,
  // so the two must not be swapped.
  test::ModuleHarness h{test::TerminalProgram, {}, test::SerialVectors()};
  test::PeerLog peer{h.Board()};
};

std::string Shown(const std::string& s) {
  std::string out;
  // Unsigned on purpose: a plain char may be signed, and a byte such as 0xFF would then be below
  // 0x20 and print as eight hex digits.
  for (unsigned char ch : s) {
    if (ch == '\r')
      out += "\\r";
    else if (ch == '\n')
      out += "\\n";
    else if (ch < 0x20 || ch >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", ch);
      out += hex;
    } else
      out += static_cast<char>(ch);
  }
  return out;
}

struct Step {
  std::string in;
  std::string out;
};

struct TermCase {
  const char* what;
  std::vector<Step> steps;
};

void PrintTo(const TermCase& c, std::ostream* os) { *os << c.what; }

class TerminalStates : public ::testing::TestWithParam<TermCase> {};

TEST_P(TerminalStates, AnswersEachLine) {
  const TermCase& c = GetParam();
  TerminalLine t;
  // All steps of a case run on one board, so the session opened by "connect" carries over to the
  // following lines. Both sides go through Shown() to keep control characters readable in a
  // failure message.
  for (const Step& s : c.steps) EXPECT_EQ(Shown(t.Exchange(s.in)), Shown(s.out)) << c.what << ", line " << Shown(s.in);
  EXPECT_EQ(t.FirmwareErrors(), 0u);
}

// The lengths sit around the line limit: "help" + 122 is 126 characters, "connect" + 120 is 127,
// and 127 plus one more byte makes 128.
const std::string k122(122, 'x');
const std::string k120(120, 'x');
const std::string k127(127, 'x');

// Known commands are refused without a session, while unknown ones get kUnknown in either state.
// In the last case the 128th byte is lost: after 127 x's "connect" loses its "c", and "onnect" is
// unknown, whereas "xconnect" loses only the "x" and opens the session.
INSTANTIATE_TEST_SUITE_P(
    Cases, TerminalStates,
    ::testing::Values(
        TermCase{"help before connect", {{"help\n", kRefused}}},
        TermCase{"exit before connect", {{"exit\n", kRefused}}},
        TermCase{"connect", {{"connect\n", kHello}}},
        TermCase{"help after connect", {{"connect\n", kHello}, {"help\n", kHelp}}},
        TermCase{"exit disconnects",
                 {{"connect\n", kHello}, {"exit\n", kBye}, {"help\n", kRefused}, {"exit\n", kRefused}}},
        TermCase{"connect while connected", {{"connect\n", kHello}, {"connect\n", kHello}, {"help\n", kHelp}}},
        TermCase{"reconnect after exit", {{"connect\n", kHello}, {"exit\n", kBye}, {"connect\n", kHello}, {"help\n", kHelp}}},
        TermCase{"prefix matches",
                 {{"connection please\n", kHello},
                  {"helpme\n", kHelp},
                  {"help me\n", kHelp},
                  {"exi\n", kUnknown},
                  {"exit now\n", kBye}}},
        TermCase{"case-sensitive", {{"connect\n", kHello}, {"HELP\n", kUnknown}, {"Help\n", kUnknown}, {"CONNECT\n", kUnknown}}},
        TermCase{"CR LF ends a line as LF does", {{"connect\r\n", kHello}, {"help\r\n", kHelp}, {"exit\r\n", kBye}}},
        TermCase{"a bare CR does not end the line", {{"connect\r", ""}, {"\n", kHello}}},
        TermCase{"CR inside a line is dropped", {{"conn\rect\n", kHello}}},
        TermCase{"empty lines get no answer", {{"\n", ""}, {"\r\n", ""}, {"\r\r\n", ""}}},
        TermCase{"unknown command", {{"hello\n", kUnknown}, {"connect\n", kHello}, {"xhelp\n", kUnknown}}},
        TermCase{"a line of 126 characters is processed", {{"connect\n", kHello}, {"help" + k122 + "\n", kHelp}}},
        TermCase{"a line of 127 characters is dropped with its LF",
                 {{"connect" + k120 + "\n", ""}, {"help\n", kRefused}}},
        TermCase{"the 128th byte is dropped, the bytes after it start a new line",
                 {{k127 + "connect\n", kUnknown}, {k127 + "xconnect\n", kHello}}}));

// `peer_baud` is the speed of the peer alone while it sends the bytes. The firmware's UART is not
// changed, so another value there produces framing garbage.
struct BadInput {
  const char* what;
  std::string bytes;
  uint64_t peer_baud = 115200;
};

// Four rounds of 256 values, 1024 bytes, so CR and LF occur in every round and the input is cut
// into lines of differing content.
std::string EveryByteValue() {
  std::string s;
  for (int round = 0; round < 4; round++)
    for (int v = 0; v < 256; v++) s += static_cast<char>(v);
  return s;
}

// The output of mt19937 for a given seed is fixed by the C++ standard, so a failing case can be
// repeated with the same bytes.
std::string RandomBytes(unsigned seed, size_t n) {
  std::mt19937 rng(seed);
  std::string s;
  for (size_t i = 0; i < n; i++) s += static_cast<char>(rng() & 0xFF);
  return s;
}

void PrintTo(const BadInput& c, std::ostream* os) { *os << c.what; }

class TerminalBadInput : public ::testing::TestWithParam<BadInput> {};

TEST_P(TerminalBadInput, TheNextGoodLineIsAnswered) {
  const BadInput& c = GetParam();
  TerminalLine t;
  t.h.Board().Uart1Peer().SetLine(c.peer_baud, board::SerialFormat{});
  t.Exchange(c.bytes, Millis(100));
  t.h.Board().Uart1Peer().SetLine(115200, board::SerialFormat{});
  t.Exchange("\n", Millis(100));  // ends whatever line the garbage left open
  // "connect" is answered with kHello whether or not a session is open, so the check holds even if
  // the garbage happened to open one. "help" then proves that the session works.
  EXPECT_EQ(Shown(t.Exchange("connect\n")), Shown(kHello)) << c.what;
  EXPECT_EQ(Shown(t.Exchange("help\n")), Shown(kHelp)) << c.what;
  EXPECT_EQ(t.FirmwareErrors(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, TerminalBadInput,
                         ::testing::Values(BadInput{"every byte value", EveryByteValue()},
                                           BadInput{"NUL bytes", std::string(2000, '\0') + "\n" + std::string(300, '\0')},
                                           BadInput{"an endless line", std::string(20000, 'a')},
                                           BadInput{"random bytes", RandomBytes(1, 8000)},
                                           BadInput{"random bytes, another seed", RandomBytes(2, 8000)},
                                           BadInput{"LF storm", std::string(5000, '\n')},
                                           BadInput{"unknown commands faster than answers",
                                                    [] {
                                                      std::string s;
                                                      // Each two-byte line asks for the 15 bytes of
                                                      // kUnknown, so 800 bytes of input call for 6000
                                                      // bytes of answers, far more than the line can send
                                                      // in the same time.
                                                      for (int i = 0; i < 400; i++) s += "x\n";
                                                      return s;
                                                    }()},
                                           BadInput{"garbage from a peer at 9600", RandomBytes(3, 500), 9600}));

// Request and answer, one command at a time, as a host script would drive it.
TEST(TerminalThroughput, PacedCommandsRunAtTheLineRate) {
  TerminalLine t;
  // Needed first: without a session each "help" would be refused and no reply would match kHelp.
  ASSERT_EQ(t.Exchange("connect\n"), kHello);
  const auto run_for = [&](SimTime span) {
    t.h.Engine().RunFor(span);
    return true;  // the terminal program runs for ever
  };
  const test::PacedRun r = test::PacedCommands(t.h.Board(), t.peer, run_for, "help\n", kHelp, 200);
  ASSERT_EQ(r.failure, "");
  std::printf("paced help at 115200: %s\n", r.Describe().c_str());
  EXPECT_LT(r.latency_max_us, 1000) << "answers start within a millisecond of the LF";
  // A ratio above 0.9 lets a command take at most about 11% longer than the bound given by the
  // line.
  EXPECT_GT(r.line_bound_us / r.per_command_us, 0.9);
}

// Commands back to back: answers are longer than the commands, so the
// transmit side is the bottleneck and answers are cut when its buffer fills.
TEST(TerminalThroughput, StreamedCommandsKeepTheTransmitLineBusy) {
  TerminalLine t;
  ASSERT_EQ(t.Exchange("connect\n"), kHello);
  constexpr int kCommands = 1000;
  std::string stream;
  // Five bytes in ask for 19 bytes out, so at equal speed in both directions only about a quarter
  // of the answers can leave while the input is arriving.
  for (int i = 0; i < kCommands; i++) stream += "help\n";
  const SimTime ch = test::CharTime(115200);
  const SimTime start = t.h.Board().GetClock().Now();
  // Marks where the peer's log stands after the connect reply, so that reply counts neither
  // towards the bytes nor towards the time span.
  const size_t before = t.peer.All().size();
  t.h.Board().Uart1Peer().Send(stream);
  const SimTime input_end = start + stream.size() * ch;
  // The extra 100 ms let the answers still waiting in the transmit buffer go out before the totals
  // are taken.
  t.h.Engine().RunFor(stream.size() * ch + Millis(100));
  const auto& all = t.peer.All();
  ASSERT_GT(all.size(), before);
  const size_t out_bytes = all.size() - before;
  const SimTime out_span = all.back().at - all[before].at;
  const double out_rate = out_bytes / (static_cast<double>(out_span) / board::kTicksPerSecond);
  const double line_rate = static_cast<double>(board::kTicksPerSecond) / ch;
  size_t whole = 0;
  const std::string text = t.peer.Take();
  // Counts only complete replies; one that was cut short does not match kHelp and is passed over.
  for (size_t p = text.find(kHelp); p != std::string::npos; p = text.find(kHelp, p + 1)) whole++;
  std::printf("streamed help at 115200: input %zu bytes in %.1f ms, output %zu bytes at %.0f B/s of %.0f B/s "
              "(%.1f%%), %zu of %d answers whole, output ended %.1f ms after the input\n",
              stream.size(), static_cast<double>(stream.size() * ch) / board::kTicksPerMs, out_bytes, out_rate,
              line_rate, 100.0 * out_rate / line_rate, whole, kCommands,
              static_cast<double>(all.back().at - input_end) / board::kTicksPerMs);
  EXPECT_GT(out_rate / line_rate, 0.98) << "the transmitter never idles while answers wait";
  EXPECT_LT(whole, static_cast<size_t>(kCommands)) << "more answers than the line can carry";
  // A dropped "p", for example, would leave "hel", which is too short for the prefix match and
  // would be answered as unknown.
  EXPECT_EQ(text.find("unknown"), std::string::npos) << "no input byte was lost: every line read as help";
  // The terminal kept up with the input: the next command after the burst is answered.
  EXPECT_EQ(t.Exchange("exit\n"), kBye);
  // The refusal shows that "exit" really closed the session after the burst, and that the terminal
  // did more than print a farewell.
  EXPECT_EQ(t.Exchange("help\n"), kRefused);
  EXPECT_EQ(t.FirmwareErrors(), 0u);
}

}  // namespace
