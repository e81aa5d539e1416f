// The UART model and the line to its far end, at register level: what the
// peer at the other end receives, when, and what a mismatched peer reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board.h"

namespace {

using board::Board;
using board::SerialChar;
using board::SerialFormat;
using board::SimTime;

// The four-digit offsets below are added to these bases by the tests, and every access goes over
// the simulated bus as a 4-byte word.
constexpr uint32_t kRstClk = 0x40020000, kUart1 = 0x40030000, kPortC = 0x400B8000;
constexpr uint32_t kDr = 0x00, kRsr = 0x04, kFr = 0x18, kIbrd = 0x24, kFbrd = 0x28, kLcrH = 0x2C, kCr = 0x30,
                   kImsc = 0x38, kRis = 0x3C, kMis = 0x40, kIcr = 0x44;
constexpr uint32_t kTxff = 1u << 5, kRxfe = 1u << 4, kBusy = 1u << 3;
constexpr uint32_t kRxIt = 1u << 4, kTxIt = 1u << 5;
// Program derives its divisors from this rate, and UartLine never switches the clock source, so
// the two agree throughout a test.
constexpr uint64_t kHsiHz = 8'000'000;  // HCLK after reset: the UART runs on it undivided

// LCR_H of a frame format, as the firmware's line-control codes build it.
uint32_t LcrH(const SerialFormat& f) {
  uint32_t v = (f.data_bits - 5) << 5;
  if (f.stop_bits == 2) v |= 1u << 3;
  switch (f.parity) {
    case SerialFormat::Parity::None: break;
    case SerialFormat::Parity::Odd: v |= 0x02; break;
    case SerialFormat::Parity::Even: v |= 0x06; break;
    case SerialFormat::Parity::One: v |= 0x82; break;
    case SerialFormat::Parity::Zero: v |= 0x86; break;
  }
  return v;
}

// The parse result is dereferenced unchecked, so text must be a valid format.
SerialFormat Fmt(const char* text) { return *board::ParseSerialFormat(text); }

struct Received {
  SimTime at;
  SerialChar c;
};

// A fresh board with UART1 clocked and its pins routed. A test calls Program, then drives either
// direction: Transmit for board to peer, with the results gathered in peer_rx, or the peer's Send
// followed by ReadFor. Simulated time moves only when Transmit waits for room, or in Idle and
// ReadFor, so register accesses between them happen at one instant.
class UartLine {
 public:
  UartLine() {
    W(kRstClk + 0x1C, 0xFFFFFFFF);          // every clock gate
    W(kRstClk + 0x28, 1u << 24);            // UART1 clock on, HCLK / 1
    // This register has two bits per pin, so PC3 starts at bit 6 and PC4 at bit 8; the next one
    // has a single bit per pin.
    W(kPortC + 0x08, (1u << 6) | (1u << 8));  // PC3, PC4: main function
    W(kPortC + 0x0C, (1u << 3) | (1u << 4));  // digital
    // The callback keeps this pointer, so a UartLine must stay where it was built and not be
    // copied or moved.
    b.Uart1Peer().OnReceive([this](const SerialChar& c) { peer_rx.push_back({b.GetClock().Now(), c}); });
  }
  void W(uint32_t addr, uint32_t v) { b.GetBus().Write(addr, v, 4); }
  uint32_t R(uint32_t addr) { return b.GetBus().Read(addr, 4); }
  void Program(uint64_t baud, const SerialFormat& f) {
    // The divisor in 64ths, rounded to nearest: UART clock / (16 x baud) x 64 is clock x 4 / baud.
    // For 115200 this is 278, which splits into 4 whole and 22/64.
    const uint64_t div64 = (kHsiHz * 4 + baud / 2) / baud;
    W(kUart1 + kCr, 0);
    W(kUart1 + kIbrd, static_cast<uint32_t>(div64 >> 6));
    W(kUart1 + kFbrd, static_cast<uint32_t>(div64 & 63));
    // LCR_H comes after both divisors because a UART of this register layout takes up a new
    // divisor on the LCR_H write.
    W(kUart1 + kLcrH, LcrH(f));
    W(kUart1 + kCr, 0x301);  // RXE, TXE, UARTEN
  }
  // Writes each byte as soon as the holding register has room.
  void Transmit(const std::string& bytes) {
    // Returns once the last byte is written, not sent, so callers let time pass before looking at
    // the peer. If no event is left while the register is full, the assertion ends this function
    // instead of looping forever, but the calling test carries on.
    for (char ch : bytes) {
      while (R(kUart1 + kFr) & kTxff) ASSERT_TRUE(b.GetClock().RunNext(UINT64_MAX));
      // The cast keeps bytes from 0x80 up from being sign-extended into the upper bits of the
      // word.
      W(kUart1 + kDr, static_cast<uint8_t>(ch));
    }
  }
  void Idle(SimTime span) { b.GetClock().AdvanceTo(b.GetClock().Now() + span); }
  // Reads the receive register whenever it holds a character, for `span`.
  std::vector<uint16_t> ReadFor(SimTime span) {
    std::vector<uint16_t> words;
    const SimTime end = b.GetClock().Now() + span;
    // The register is drained after each event, before another character can arrive and overrun
    // it. The words keep the error bits above the data byte.
    while (b.GetClock().RunNext(end))
      while (!(R(kUart1 + kFr) & kRxfe)) words.push_back(static_cast<uint16_t>(R(kUart1 + kDr)));
    // Events may run out before the span does; this still leaves the clock exactly at its end.
    b.GetClock().AdvanceTo(end);
    return words;
  }
  std::string PeerText() const {
    std::string s;
    for (const auto& r : peer_rx) s += static_cast<char>(r.c.data);
    return s;
  }
  std::vector<SerialChar> PeerChars() const {
    std::vector<SerialChar> v;
    for (const auto& r : peer_rx) v.push_back(r.c);
    return v;
  }
  bool PeerSawErrors() const {
    for (const auto& r : peer_rx)
      if (r.c.framing_error || r.c.parity_error || r.c.brk) return true;
    return false;
  }

  Board b;
  std::vector<Received> peer_rx;
};

// The characters of text as read without any line error.
std::vector<SerialChar> Clean(const std::string& text) {
  std::vector<SerialChar> v;
  for (char ch : text) v.push_back(SerialChar{static_cast<uint8_t>(ch), false, false, false});
  return v;
}

// Drops the error bits, so a caller that cares about them must check the words themselves.
std::string Text(const std::vector<uint16_t>& words) {
  std::string s;
  for (uint16_t w : words) s += static_cast<char>(w & 0xFF);
  return s;
}

TEST(UartModel, OneCharacterTimePerByteAtTheProgrammedRate) {
  UartLine l;
  l.Program(115200, Fmt("8N1"));
  // 8 MHz / (16 x 4 22/64): a bit is 278 UART clocks, 3 master-clock ticks each.
  const SimTime bit = 278 * 3, start = l.b.GetClock().Now();
  l.Transmit("0123456789");
  l.Idle(board::Millis(2));
  ASSERT_EQ(l.PeerText(), "0123456789");
  EXPECT_FALSE(l.PeerSawErrors());
  // Frames follow each other every 10 board bits; the peer reads each in the
  // middle of the stop bit by its own clock.
  const SimTime mid_stop = board::BitPeriod::FromBaud(115200).HalfBits(19);
  for (size_t k = 0; k < l.peer_rx.size(); k++)
    EXPECT_EQ(l.peer_rx[k].at, start + k * 10 * bit + mid_stop) << "character " << k;
  EXPECT_EQ(l.R(kUart1 + kFr) & kBusy, 0u);
}

struct FormatCase {
  const char* format;
  uint64_t baud;
};

// GoogleTest finds this by argument lookup and shows a case as "9600 7E1" instead of raw bytes.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.baud << " " << c.format; }

class UartFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(UartFormats, AMatchingPeerGetsEveryByteBothWays) {
  const FormatCase c = GetParam();
  const SerialFormat f = Fmt(c.format);
  UartLine l;
  l.b.Uart1Peer().SetLine(c.baud, f);
  l.Program(c.baud, f);
  std::string bytes;
  // Values are masked to what the format can carry, so 7 data bits send 0 to 127 twice and 5 bits
  // send 0 to 31 eight times.
  for (int v = 0; v < 256; v++) bytes += static_cast<char>(v & ((1 << f.data_bits) - 1));
  l.Transmit(bytes);
  // Long enough for the slowest case: 256 frames of 10 bits at 4800 baud take about 533 ms.
  l.Idle(board::Seconds(1));
  EXPECT_EQ(l.PeerText(), bytes);
  EXPECT_FALSE(l.PeerSawErrors());
  l.b.Uart1Peer().Send(bytes);
  const auto words = l.ReadFor(board::Seconds(1));
  EXPECT_EQ(Text(words), bytes);
  for (uint16_t w : words) ASSERT_EQ(w >> 8, 0u) << "no error bits";
}

INSTANTIATE_TEST_SUITE_P(Cases, UartFormats,
                         ::testing::Values(FormatCase{"8N1", 115200}, FormatCase{"8N1", 4800}, FormatCase{"7E1", 9600},
                                           FormatCase{"8O2", 57600}, FormatCase{"5N2", 19200},
                                           FormatCase{"6M1", 38400}, FormatCase{"8S1", 115200}));

struct MismatchCase {
  const char* what;
  uint64_t uart_baud;
  const char* uart_format;
  uint64_t peer_baud;
  const char* peer_format;
};

void PrintTo(const MismatchCase& c, std::ostream* os) { *os << c.what; }

class UartMismatch : public ::testing::TestWithParam<MismatchCase> {};

TEST_P(UartMismatch, APeerOnOtherSettingsReadsGarbage) {
  const MismatchCase c = GetParam();
  const std::string text = "connect\r\nhelp\r\n";
  std::string seen[2];
  // Each pass builds a new board, so equal results show that the garbage does not depend on
  // earlier state.
  for (std::string& s : seen) {
    UartLine l;
    l.b.Uart1Peer().SetLine(c.peer_baud, Fmt(c.peer_format));
    l.Program(c.uart_baud, Fmt(c.uart_format));
    l.Transmit(text);
    l.Idle(board::Millis(50));
    // Compares error flags as well as data. With an 8N1 board and a 7E1 peer the seven data bits
    // arrive intact, but 'n' (0x6E, five ones) has a 0 where even parity needs a 1.
    EXPECT_NE(l.PeerChars(), Clean(text)) << c.what << ": board to peer";
    s = l.PeerText();
    l.b.Uart1Peer().Send(text);
    const auto words = l.ReadFor(board::Millis(50));
    // Whole words are compared, so a correct byte with an error bit set also counts as different.
    EXPECT_NE(std::vector<uint32_t>(words.begin(), words.end()), std::vector<uint32_t>(text.begin(), text.end()))
        << c.what << ": peer to board";
  }
  EXPECT_EQ(seen[0], seen[1]) << "the same garbage every run";
}

INSTANTIATE_TEST_SUITE_P(Cases, UartMismatch,
                         ::testing::Values(MismatchCase{"board at 9600, peer at 115200", 9600, "8N1", 115200, "8N1"},
                                           MismatchCase{"board at 115200, peer at 9600", 115200, "8N1", 9600, "8N1"},
                                           MismatchCase{"board at 115200, peer at 57600", 115200, "8N1", 57600, "8N1"},
                                           MismatchCase{"board 8N1, peer 7E1", 115200, "8N1", 115200, "7E1"}));

TEST(UartModel, SlowBoardAgainstFastPeerSeesBreaksAndFramingErrors) {
  UartLine l;
  l.b.Uart1Peer().SetLine(115200, Fmt("8N1"));
  l.Program(9600, Fmt("8N1"));
  // Bit 0 goes out first and is 1 here, so only the start bit is low at the beginning. Its 12 fast
  // bits outlast the peer's whole 10-bit frame, stop bit included.
  l.Transmit("A");  // 0x41: a start bit 12 fast bits long
  l.Idle(board::Millis(5));
  ASSERT_FALSE(l.peer_rx.empty());
  EXPECT_TRUE(l.peer_rx[0].c.brk) << "the long start bit reads as a break";
  EXPECT_TRUE(l.PeerSawErrors());
}

TEST(UartModel, InterruptsOnReceivedCharacterAndEmptiedHoldingRegister) {
  UartLine l;
  l.Program(115200, Fmt("8N1"));
  l.W(kUart1 + kImsc, kRxIt | kTxIt);
  l.W(0xE000E100, 1u << 6);  // NVIC: enable UART1's line
  EXPECT_EQ(l.R(kUart1 + kMis), 0u) << "an idle transmitter has not raised its interrupt";
  // The shifter is idle and takes x immediately, which empties the holding register and raises the
  // interrupt.
  l.W(kUart1 + kDr, 'x');
  EXPECT_EQ(l.R(kUart1 + kMis), kTxIt) << "the byte moved on to the shifter at once";
  EXPECT_TRUE(l.b.GetNvic().PendingIrqs() & (1u << 6));
  l.W(kUart1 + kIcr, kTxIt);
  l.W(kUart1 + kDr, 'y');  // waits in the holding register
  l.W(0xE000E280, 1u << 6);  // clear pending
  // A character lasts about 86.8 us at 115200, so 80 us falls just before x ends and the further
  // 20 us just after.
  l.Idle(board::Micros(80));
  EXPECT_EQ(l.R(kUart1 + kRis) & kTxIt, 0u) << "still full while x is on the line";
  l.Idle(board::Micros(20));
  EXPECT_EQ(l.R(kUart1 + kRis) & kTxIt, kTxIt) << "y moved on after one character time";
  l.W(kUart1 + kIcr, kTxIt);
  l.b.Uart1Peer().Send("z");
  // y finishes during this wait and z is received. Only the receive interrupt shows, since the
  // transmit one marks the holding register emptying, not the shifter finishing.
  l.Idle(board::Micros(100));
  EXPECT_EQ(l.R(kUart1 + kMis), kRxIt);
  EXPECT_EQ(l.R(kUart1 + kDr), static_cast<uint32_t>('z'));
  EXPECT_EQ(l.R(kUart1 + kRis) & kRxIt, 0u) << "reading the character clears the receive interrupt";
}

TEST(UartModel, ACharacterArrivingAtAFullRegisterIsLostAndFlaggedOnTheNext) {
  UartLine l;
  l.Program(115200, Fmt("8N1"));
  l.b.Uart1Peer().Send("ab");  // b arrives while a is unread
  l.Idle(board::Millis(1));
  // The unread character survives an overrun unmarked; it is the newcomer b that is dropped.
  EXPECT_EQ(l.R(kUart1 + kDr), static_cast<uint32_t>('a'));
  l.b.Uart1Peer().Send("c");
  const auto words = l.ReadFor(board::Millis(1));
  ASSERT_EQ(words.size(), 1u);
  // The expected word is 0x63 | 0x800 = 0x863.
  EXPECT_EQ(words[0], 'c' | (1u << 11)) << "c carries the overrun bit";
  EXPECT_EQ(l.R(kUart1 + kRsr) & 8u, 8u);
}

TEST(UartModel, NothingReachesTheLineWithoutThePinInItsUartFunction) {
  UartLine l;
  l.W(kPortC + 0x08, 0);  // PC3, PC4 back to port function
  l.Program(115200, Fmt("8N1"));
  // The transmitter still runs without its pin, so the wait for room ends as usual.
  l.Transmit("lost");
  l.b.Uart1Peer().Send("lost");
  EXPECT_TRUE(l.ReadFor(board::Millis(2)).empty());
  EXPECT_TRUE(l.peer_rx.empty());
}

TEST(UartModel, BreakOnTheLineIsOneBreakCharacterForThePeer) {
  UartLine l;
  l.Program(115200, Fmt("8N1"));
  l.W(kUart1 + kLcrH, LcrH(Fmt("8N1")) | 1u);  // BRK
  // The line stays low for about 23 character times, yet the peer must report a single break.
  l.Idle(board::Millis(2));
  // The same format without BRK releases the line before k is queued.
  l.W(kUart1 + kLcrH, LcrH(Fmt("8N1")));
  l.Transmit("k");
  l.Idle(board::Millis(1));
  ASSERT_EQ(l.peer_rx.size(), 2u);
  EXPECT_TRUE(l.peer_rx[0].c.brk);
  EXPECT_EQ(l.peer_rx[1].c, (SerialChar{'k', false, false, false}));
}

TEST(UartModel, UnclockedUartSendsNothingAndSaysWhy) {
  UartLine l;
  l.Program(115200, Fmt("8N1"));
  // The clock stops only after Program, so the UART is fully set up and enabled when the byte is
  // written.
  l.W(kRstClk + 0x28, 0);  // UART1 clock off
  l.Transmit("x");
  l.Idle(board::Millis(1));
  EXPECT_TRUE(l.peer_rx.empty());
  EXPECT_EQ(l.b.Log().Count(board::AccessIssue::FirmwareError), 1u);
}

}  // namespace
