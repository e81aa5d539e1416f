// The UART1 driver against the UART model, seen from the far end of the
// line: what leaves, in which order and when; what is kept of what arrives.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "chip_lib.h"
#include "clk.h"
#include "itmr.h"
#include "serial_harness.h"
#include "uart.h"

namespace {

using board::Millis;
using board::SimTime;

// Runs `body` after the start-up steps the driver needs, then idles.
class Driver {
 public:
  // The start-up order matters: the clock comes first, then the tick timer that itmr_Delay and
  // itmr_GetTick use, then the UART. The endless loop after the body keeps the firmware running,
  // so bytes still queued when the body returns can go on leaving while the test advances time
  // with Run.
  explicit Driver(test::ModuleHarness::Body body)
      : h(
            [body](board::Board& b) {
              clk_CoreConfig();
              itmr_Init();
              uart_Init(115200, UART_WordLength8b, UART_StopBits1, UART_Parity_No);
              body(b);
              for (;;) (void)itmr_GetTick();
            },
            {}, test::SerialVectors()) {}
  explicit Driver(std::function<void()> body) : Driver([body](board::Board&) { body(); }) {}
  void Run(SimTime span) { h.Engine().RunFor(span); }
  SimTime Now() { return h.Board().GetClock().Now(); }
  unsigned FirmwareErrors() { return h.Board().Log().Count(board::AccessIssue::FirmwareError); }

  // Declared before peer because members are built in declaration order and peer's initialiser
  // calls h.Board().
  test::ModuleHarness h;
  test::PeerLog peer{h.Board()};
};

// Printable bytes that tell every position apart.
std::string Pattern(size_t n, unsigned seed = 7) {
  // A fixed seed gives the same text on each run. The values span 0x21 to 0x7E (0x21 + 93), so the
  // text holds no zero byte that would end it early when passed as a C string.
  std::mt19937 rng(seed);
  std::string s;
  for (size_t i = 0; i < n; i++) s += static_cast<char>(0x21 + rng() % 94);
  return s;
}

// Greedy match: j advances only when the wanted byte turns up, so skipped bytes are allowed but
// reordered ones are not. For "ac" in "abc", j goes 1, 1, 2 and the result is true; an empty part
// also gives true.
bool IsSubsequence(const std::string& part, const std::string& whole) {
  size_t j = 0;
  for (size_t i = 0; i < whole.size() && j < part.size(); i++)
    if (whole[i] == part[j]) j++;
  return j == part.size();
}

TEST(UartDriver, TheFirstByteGoesStraightToTheLine) {
  SimTime called = 0;
  bool result = false;
  Driver d([&](board::Board& b) {
    called = b.GetClock().Now();
    result = uart_SendByte('A');
  });
  d.Run(Millis(20));
  ASSERT_TRUE(result);
  // Stops the test when nothing arrived, since All()[0] is read next. The 19 half bits taken off
  // there are the start bit, eight data bits and half a stop bit: 9.5 bits.
  ASSERT_EQ(d.peer.Take(), "A");
  // The peer reads it mid stop bit; its start bit began at the call.
  const SimTime start = d.peer.All()[0].at - board::BitPeriod::FromBaud(115200).HalfBits(19);
  EXPECT_GE(start, called);
  EXPECT_LT(start - called, board::Micros(2));
}

TEST(UartDriver, BytesSentWhileOneIsOnTheLineLeaveInOrderBackToBack) {
  const std::string text = "The quick brown fox jumps over the lazy dog 0123456789\r\n";
  bool result = false;
  Driver d([&] { result = uart_SendStr(text.c_str()); });
  d.Run(Millis(20));
  EXPECT_TRUE(result);
  EXPECT_EQ(d.peer.Take(), text);
  // 52 1/12 UART clocks per bit at 96 MHz / 115200: 8332.5 master ticks a character.
  const auto& all = d.peer.All();
  // Half a tick cannot show in whole-tick times, so a gap may be either neighbour of 8332.5; any
  // longer pause between two characters fails.
  for (size_t k = 1; k < all.size(); k++) {
    const SimTime gap = all[k].at - all[k - 1].at;
    EXPECT_TRUE(gap == 8332 || gap == 8333) << "gap before character " << k << ": " << gap;
  }
  EXPECT_EQ(d.FirmwareErrors(), 0u);
}

TEST(UartDriver, AnEmptyStringSendsNothingAndReturnsFalse) {
  // Starts as true so that the false checked below can only come from the driver.
  bool result = true;
  Driver d([&] { result = uart_SendStr(""); });
  d.Run(Millis(20));
  EXPECT_FALSE(result);
  EXPECT_TRUE(d.peer.All().empty());
}

TEST(UartDriver, AStringLongerThanTheFreeSpaceIsCutAtTheFirstRefusedByte) {
  const std::string text = Pattern(20000);
  bool result = true;
  Driver d([&] { result = uart_SendStr(text.c_str()); });
  // At 115200 baud, 100 ms has room for about 1150 characters, so the output ends where the driver
  // refused a byte and not where the run stopped.
  d.Run(Millis(100));
  EXPECT_FALSE(result);
  const std::string seen = d.peer.Take();
  // 512 queued, plus what the shifter and holding register took meanwhile.
  EXPECT_GE(seen.size(), 512u);
  EXPECT_LT(seen.size(), 530u);
  EXPECT_EQ(seen, text.substr(0, seen.size())) << "a prefix: nothing after the first refused byte";
  EXPECT_EQ(d.FirmwareErrors(), 0u);
}

TEST(UartDriver, SendBufGoesOnPastRefusedBytesAndReportsTheLoss) {
  const std::string text = Pattern(20000);
  bool all_fit = true, small_fits = false;
  Driver d([&] {
    all_fit = uart_SendBuf(text.data(), static_cast<unsigned>(text.size()));
    // A full queue of 512 bytes needs about 44 ms to leave, so after this wait "ok" has room and
    // must be accepted whole.
    itmr_Delay(100);
    small_fits = uart_SendBuf("ok", 2);
  });
  d.Run(Millis(300));
  EXPECT_FALSE(all_fit);
  EXPECT_TRUE(small_fits);
  std::string seen = d.peer.Take();
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen.substr(seen.size() - 2), "ok");
  seen.resize(seen.size() - 2);
  EXPECT_GT(seen.size(), 512u);
  EXPECT_LT(seen.size(), text.size());
  EXPECT_TRUE(IsSubsequence(seen, text)) << "in order";
  // A plain prefix would mean that sending stopped at the first refusal, as uart_SendStr does.
  EXPECT_NE(seen, text.substr(0, seen.size())) << "bytes after refused ones went out too";
}

TEST(UartDriver, TheReceiveBufferKeepsExactly512UnreadBytes) {
  // 600 bytes are 88 more than the buffer holds and take about 52 ms to arrive, well inside the
  // 100 ms during which nobody reads. Getting the first 512 back shows that late bytes are dropped
  // and older ones are not overwritten.
  const std::string text = Pattern(600, 3);
  std::string got;
  Driver d([&] {
    itmr_Delay(100);  // the peer sends meanwhile; nobody reads
    char b;
    while (uart_GetByte(&b)) got += b;
  });
  d.Run(Millis(10));  // through start-up
  d.h.Board().Uart1Peer().Send(text);
  d.Run(Millis(200));
  EXPECT_EQ(got, text.substr(0, 512));
}

TEST(UartDriver, ReinitialisingDropsQueuedAndUnreadBytesAndGoesOnCleanly) {
  const std::string first = Pattern(300, 5);
  bool unread_left = true, after_ok = false;
  Driver d([&] {
    itmr_Delay(20);  // "xyz" arrives and stays unread
    uart_SendStr(first.c_str());
    // Called right after queuing 300 bytes, which need about 26 ms to leave, so nearly all of them
    // are still waiting when the driver is set up again.
    uart_Init(115200, UART_WordLength8b, UART_StopBits1, UART_Parity_No);
    char b;
    unread_left = uart_GetByte(&b);
    after_ok = uart_SendStr("after");
  });
  d.Run(Millis(10));
  d.h.Board().Uart1Peer().Send("xyz");
  d.Run(Millis(100));
  EXPECT_FALSE(unread_left);
  EXPECT_TRUE(after_ok);
  const std::string seen = d.peer.Take();
  ASSERT_GE(seen.size(), 5u);
  EXPECT_EQ(seen.substr(seen.size() - 5), "after");
  const std::string head = seen.substr(0, seen.size() - 5);
  EXPECT_LE(head.size(), 2u) << "only what the shifter and holding register held";
  EXPECT_EQ(head, first.substr(0, head.size()));
  EXPECT_EQ(d.FirmwareErrors(), 0u) << "no byte written into a full holding register";
}

TEST(UartDriver, SettingsReachTheLineAndSetSettingsOnlyRecords) {
  TUARTSettings programmed{}, recorded{};
  Driver d([&] {
    // Replaces the 115200 8N1 set-up the Driver constructor has already made.
    uart_Init(9600, UART_WordLength7b, UART_StopBits2, UART_Parity_Even);
    uart_GetSettings(&programmed);
    TUARTSettings other{4800, UART_WordLength8b, UART_StopBits1, UART_Parity_No};
    uart_SetSettings(&other);
    uart_GetSettings(&recorded);
    uart_SendStr("7E2 at 9600");
  });
  // The far end must use the new format before the text arrives, or it would decode it wrongly. A
  // 7E2 frame has 1 + 7 + 1 + 2 = 11 bits, so the 11 characters take about 13 ms at 9600 baud,
  // within the 100 ms run.
  d.h.Board().Uart1Peer().SetLine(9600, *board::ParseSerialFormat("7E2"));
  d.Run(Millis(100));
  EXPECT_EQ(programmed.speed, 9600u);
  EXPECT_EQ(programmed.bit_cnt, UART_WordLength7b);
  EXPECT_EQ(programmed.stop_bits, UART_StopBits2);
  EXPECT_EQ(programmed.parity, UART_Parity_Even);
  EXPECT_EQ(recorded.speed, 4800u);
  EXPECT_EQ(d.peer.Take(), "7E2 at 9600") << "the line still runs as uart_Init set it";
  for (const auto& e : d.peer.All()) EXPECT_FALSE(e.c.parity_error || e.c.framing_error);
}

}  // namespace
