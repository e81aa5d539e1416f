// The ARINC 429 transmitter, receiver and connector models at register
// level: bit rates from the dividers, parity, line drivers and pins, FIFOs
// and flags, the receiver's checks, the loop-back plug and the tester.
#include <gtest/gtest.h>

#include <vector>

#include "core/access_log.h"
#include "core/clock.h"
#include "models/arinc429_line.h"
#include "models/arinc429_rx.h"
#include "models/arinc429_tx.h"

namespace {

using board::AccessIssue;
using board::Arinc429Connector;
using board::Arinc429Rx;
using board::Arinc429Tx;
using board::Arinc429Word;
using board::Micros;
using board::SimTime;

// Register offsets of the two blocks.
constexpr uint32_t kT1 = 0x00, kT2 = 0x04, kT3 = 0x08, kT4 = 0x0C, kTStatus = 0x10, kTData1 = 0x14;
// Data registers lie four bytes apart, one per channel, so the tests reach channel 3 at kTData1 +
// 8 and kRData1 + 8. The 0x4 seen throughout is bit 2, the bit of channel 3 in a field that starts
// at bit 0.
constexpr uint32_t kR1 = 0x00, kR2 = 0x04, kR3 = 0x08, kR4 = 0x0C, kR5 = 0x10, kR7 = 0x18, kR8 = 0x1C, kR9 = 0x20,
                   kRStatus = 0x24, kRData1 = 0x28;

// The transmitter and receiver of one chip, transmit channel 3 wired to a
// connector whose plug leads back to receive channel 3, as the board does.
struct Chip {
  // Members are constructed in this order: tx and conn take the clock, tx and rx the log, so both
  // must stand above them. The lambdas capture this, so a Chip must stay where it was built and
  // not be copied or moved.
  board::Clock clock;
  board::AccessLog log;
  // The models ask for this through a lambda, so a test can set another frequency after
  // construction, as Arinc429Rate does.
  uint64_t hclk = 96'000'000;
  Arinc429Tx tx{clock, log, [this] { return hclk; }};
  Arinc429Rx rx{log, [this] { return hclk; }};
  Arinc429Connector conn{"arinc3", clock};
  bool tx_pins = true, rx_pins = true;
  std::vector<Arinc429Word> line;      // words on channel 3's transmit line
  std::vector<int> internal;           // channels of the words offered inside the chip
  // A sent word can reach the receiver by two ways. The line way runs from SetOutput through
  // conn.Transmitted and, with the plug in, to rx.LineWord. The internal way runs from OnWord
  // straight to rx.InternalWord, where the receiver's control 2 decides whether it is taken.
  Chip() {
    tx.SetOutput(3, [this] { return tx_pins; }, [this](const Arinc429Word& w) { conn.Transmitted(w); });
    tx.OnWord([this](int n, const Arinc429Word& w) {
      internal.push_back(n);
      rx.InternalWord(n, w);
    });
    rx.SetRouted(3, [this] { return rx_pins; });
    conn.ConnectReceiver([this](const Arinc429Word& w) { rx.LineWord(3, w); });
    conn.OnTransmit([this](const Arinc429Word& w) { line.push_back(w); });
    // The tests depend on the callbacks wired above still being in place after these resets, so
    // Reset has to clear register state and leave the wiring alone.
    tx.Reset();
    rx.Reset();
  }
  void Run(SimTime span) { clock.AdvanceTo(clock.Now() + span); }
  // Transmitter channel 3 on at the high rate, odd parity, divider div, line driver on.
  void StartTx3(uint32_t div, uint32_t control1_extra = 0) {
    // In 0x4400, bit 0x0400 turns the parity of channel 3 on and 0x4000 picks odd, as the parity
    // cases show. With divider 80 at 96 MHz a bit lasts 10 us, so a word takes 320 us and the next
    // one starts at 360 us.
    tx.Write(kT1, (div << 16) | 0x4400 | 0x0004 | control1_extra, 4);
    tx.Write(kT4, 0x4, 4);
  }
  // Without the control 9 bit a word on the line is not taken, even with the channel enabled in
  // control 1. The parity and SDI checks stay off here, so the bits of a word do not decide
  // whether it is accepted.
  void StartRx3(uint32_t div) {
    rx.Write(kR1, (div << 16) | 0x0004, 4);
    rx.Write(kR9, 0x4, 4);
  }
  // Counts what the models blame on the firmware, such as a write to a full transmit FIFO. A
  // receiver overflow is not counted here.
  unsigned Errors() const { return log.Count(AccessIssue::FirmwareError); }
};

struct RateCase {
  const char* what;
  uint64_t hclk;
  uint32_t control1;  // channel 3 enabled, line on, plus divider and rate bits
  uint32_t control3;  // channel dividers
  // Counted in ticks of the 96 MHz simulated clock, whatever hclk is. The cases follow hclk /
  // divider / 12 at the high rate and hclk / divider / 96 at the low one: 48 MHz / 80 / 12 is 50
  // kHz, which makes 1920 ticks.
  SimTime bit;        // expected bit time; 0: nothing is sent
};
// GoogleTest finds this by argument type and prints the case's text on a failure; without it the
// struct would be shown as raw bytes. It has to stay in the namespace of RateCase.
void PrintTo(const RateCase& c, std::ostream* os) { *os << c.what; }

class Arinc429Rate : public ::testing::TestWithParam<RateCase> {};

// Both words are written at time 0. At 960 ticks a bit the first occupies 0 to 30720 and the
// second 34560 to 65280, so a run of 100 bit times sees both out.
TEST_P(Arinc429Rate, WordTakes32BitTimesAndTheNextFollowsAfterAFourBitGap) {
  const RateCase& c = GetParam();
  Chip chip;
  chip.hclk = c.hclk;
  chip.tx.Write(kT3, c.control3, 4);
  chip.tx.Write(kT1, c.control1 | 0x4, 4);
  chip.tx.Write(kT4, 0x4, 4);
  chip.tx.Write(kTData1 + 8, 0x11, 4);
  chip.tx.Write(kTData1 + 8, 0x22, 4);
  chip.Run(100 * c.bit + Micros(10));
  // Without a bit clock the run above lasts just 10 us. The empty flag of channel 3 must be clear,
  // which shows that the words are held and not lost.
  if (c.bit == 0) {
    EXPECT_TRUE(chip.line.empty()) << c.what;
    EXPECT_EQ(chip.tx.Read(kTStatus, 4) & 0x4, 0u) << c.what << ": the words wait in the FIFO";
    return;
  }
  ASSERT_EQ(chip.line.size(), 2u) << c.what;
  EXPECT_EQ(chip.line[0].bit_ticks, c.bit) << c.what;
  EXPECT_EQ(chip.line[0].start, 0u) << c.what;
  EXPECT_EQ(chip.line[0].end, 32 * c.bit) << c.what;
  EXPECT_EQ(chip.line[1].start, 36 * c.bit) << c.what;
  EXPECT_EQ(chip.line[1].bits, 0x22u) << c.what;
  EXPECT_EQ(chip.tx.Read(kTStatus, 4) & 0x4, 0x4u) << c.what << ": FIFO empty and line idle";
}

// 100 kHz is 960 ticks of the 96 MHz master clock, 12.5 kHz 7680.
INSTANTIATE_TEST_SUITE_P(
    Cases, Arinc429Rate,
    ::testing::Values(RateCase{"divider 80 at 96 MHz, high rate: 100 kHz", 96'000'000, 80u << 16, 0, 960},
                      RateCase{"divider 80 at 96 MHz, low rate: 12.5 kHz", 96'000'000, (80u << 16) | 0x40, 0, 7680},
                      RateCase{"divider 40 at 48 MHz: 100 kHz", 48'000'000, 40u << 16, 0, 960},
                      RateCase{"divider 80 at 48 MHz: 50 kHz", 48'000'000, 80u << 16, 0, 1920},
                      RateCase{"the channel's own divider wins", 96'000'000, 10u << 16, 80u << 16, 960},
                      RateCase{"divider 0: stopped", 96'000'000, 0, 0, 0}));

struct ParityCase {
  uint32_t written;
  uint32_t control1;  // parity bits of channel 3
  // Bit 32 is 0x80000000. With parity on it is computed from the 31 bits below and the written one
  // is ignored: 0x800000F1 has five ones below it, so odd parity sends 0x000000F1.
  uint32_t on_line;
};
class Arinc429Parity : public ::testing::TestWithParam<ParityCase> {};

TEST_P(Arinc429Parity, Bit32IsWhatTheChannelAsks) {
  const ParityCase& c = GetParam();
  Chip chip;
  chip.tx.Write(kT1, (80u << 16) | c.control1 | 0x4, 4);
  chip.tx.Write(kT4, 0x4, 4);
  chip.tx.Write(kTData1 + 8, c.written, 4);
  chip.Run(Micros(400));
  ASSERT_EQ(chip.line.size(), 1u);
  EXPECT_EQ(chip.line[0].bits, c.on_line) << std::hex << c.written;
}

INSTANTIATE_TEST_SUITE_P(Cases, Arinc429Parity,
                         ::testing::Values(ParityCase{0x000000F0, 0x4400, 0x800000F0},   // odd: four ones + 1
                                           ParityCase{0x800000F0, 0x4400, 0x800000F0},   // bit 32 recomputed
                                           ParityCase{0x800000F1, 0x4400, 0x000000F1},   // five ones already odd
                                           ParityCase{0x000000F0, 0x0400, 0x000000F0},   // even parity
                                           ParityCase{0x000000F1, 0x0400, 0x800000F1},
                                           ParityCase{0x000000F0, 0x4000, 0x000000F0},   // parity off: as written
                                           ParityCase{0xFFFFFFFF, 0x0000, 0xFFFFFFFF}));

// A word leaves the FIFO whether or not the line can carry it: those sent with the driver off or
// the pins elsewhere are lost, not held back. So the line ends up with just the third word, 0x3,
// whose two ones make odd parity set bit 32.
TEST(Arinc429Tx, LineCarriesWordsOnlyWithItsDriverOnAndItsPinsInTheirFunction) {
  Chip chip;
  chip.StartTx3(80);
  chip.tx.Write(kT4, 0x0, 4);  // driver off: the line stays at null
  chip.tx.Write(kTData1 + 8, 0x1, 4);
  chip.Run(Micros(400));
  EXPECT_TRUE(chip.line.empty());
  EXPECT_EQ(chip.internal, std::vector<int>{3}) << "the word still leaves the channel inside the chip";
  chip.tx.Write(kT4, 0x4, 4);
  chip.tx_pins = false;  // the pins in another function
  chip.tx.Write(kTData1 + 8, 0x2, 4);
  chip.Run(Micros(400));
  EXPECT_TRUE(chip.line.empty());
  chip.tx_pins = true;
  chip.tx.Write(kTData1 + 8, 0x3, 4);
  chip.Run(Micros(400));
  ASSERT_EQ(chip.line.size(), 1u);
  EXPECT_EQ(chip.line[0].bits, 0x80000003u);
}

TEST(Arinc429Tx, FifoFlagsAndWordsThatCannotBeTaken) {
  Chip chip;
  chip.tx.Write(kTData1 + 8, 0x1, 4);  // channel off
  EXPECT_EQ(chip.Errors(), 1u) << "a word for a channel that is off is a firmware error";
  chip.tx.Write(kT1, 0x4, 4);  // on, but divider 0: words wait
  for (uint32_t i = 0; i < 4; i++) chip.tx.Write(kTData1 + 8, i, 4);
  // Status has a group of channel bits per flag: empty from bit 0, half full from bit 8, full from
  // bit 16. 0x40B is thus empty for channels 1, 2 and 4 (0x0B) plus half full for channel 3
  // (0x400), reached with four of eight words.
  EXPECT_EQ(chip.tx.Read(kTStatus, 4), 0x0000040Bu) << "channel 3 half full, the others empty";
  for (uint32_t i = 4; i < 8; i++) chip.tx.Write(kTData1 + 8, i, 4);
  EXPECT_EQ(chip.tx.Read(kTStatus, 4), 0x0004040Bu) << "channel 3 full";
  chip.tx.Write(kTData1 + 8, 8, 4);
  EXPECT_EQ(chip.Errors(), 2u) << "a ninth word is dropped and reported";
  // Switching the channel off empties its FIFO.
  chip.tx.Write(kT1, 0x0, 4);
  EXPECT_EQ(chip.tx.Read(kTStatus, 4), 0x0000000Fu);
  // The FIFO was already empty when this enable is written, so the interrupt must follow the level
  // of the flag and not its change.
  chip.tx.Write(kT2, 0x4, 4);  // EMP of channel 3 raises its interrupt
  EXPECT_TRUE(chip.tx.Irq(3).Level());
  EXPECT_FALSE(chip.tx.Irq(4).Level());
}

TEST(Arinc429Rx, WordsWaitInTheFifoUntilRead) {
  Chip chip;
  chip.StartTx3(80);
  chip.StartRx3(80);
  chip.conn.SetLoopback(true);
  chip.rx.Write(kR4, 0x4, 4);  // DR of channel 3 interrupts
  chip.tx.Write(kTData1 + 8, 0xF0, 4);
  chip.tx.Write(kTData1 + 8, 0x0F, 4);
  // At 10 us a bit the last bit ends at 320 us: this check stands 1 us before the word is
  // complete, the next one right at its end.
  chip.Run(Micros(319));
  EXPECT_EQ(chip.rx.Read(kRStatus, 4) & 0x4, 0u) << "the word is not in before its last bit";
  chip.Run(Micros(1));
  EXPECT_EQ(chip.rx.Read(kRStatus, 4), 0x4u);
  EXPECT_TRUE(chip.rx.Irq().Level());
  // Brings the time to 720 us. The second word ran from 360 to 680 us, so both are now queued and
  // the reads below must give them in order.
  chip.Run(Micros(400));
  EXPECT_EQ(chip.rx.Read(kRData1 + 8, 4), 0x800000F0u);
  EXPECT_EQ(chip.rx.Read(kRStatus, 4), 0x4u) << "the second word is still there";
  EXPECT_EQ(chip.rx.Read(kRData1 + 8, 4), 0x8000000Fu);
  EXPECT_EQ(chip.rx.Read(kRStatus, 4), 0x0u);
  EXPECT_FALSE(chip.rx.Irq().Level());
  EXPECT_EQ(chip.rx.Read(kRData1 + 8, 4), 0u) << "an empty FIFO reads 0";
}

struct RxCase {
  const char* what;
  // The receiver compares the rate this gives with that of the arriving word. Against the
  // transmitter's 80, a divider of 77 is 3.75 % off and passes, while 64 is 20 % off and fails.
  uint32_t rx_div;        // receiver divider (transmitter: 80, high rate)
  // Bit 0x4 turns on the SDI check in control2, the parity check in control8 and the line receiver
  // in control9; 0x0400 in control2 is the internal loop-back. SDI sits in word bits 0x300: with
  // control3 at 0x0004, word 0x101 matches and 0x201 does not.
  uint32_t control2, control3, control8, control9;
  bool pins;
  uint32_t word;          // written to the transmitter (parity off)
  // 0x004 is a word ready on channel 3 and 0x400 its error flag. A word that fails a check sets
  // the error without becoming ready.
  uint32_t status;        // receiver STATUS after the word
};
void PrintTo(const RxCase& c, std::ostream* os) { *os << c.what; }

class Arinc429RxCheck : public ::testing::TestWithParam<RxCase> {};

TEST_P(Arinc429RxCheck, TakesDropsOrFlagsTheWord) {
  const RxCase& c = GetParam();
  Chip chip;
  // Called for the line driver it switches on; the control 1 value it writes is replaced by the
  // next line.
  chip.StartTx3(80, 0);
  chip.tx.Write(kT1, (80u << 16) | 0x4, 4);  // parity off: the word goes out as written
  chip.rx.Write(kR1, (c.rx_div << 16) | 0x4, 4);
  chip.rx.Write(kR2, c.control2, 4);
  chip.rx.Write(kR3, c.control3, 4);
  chip.rx.Write(kR8, c.control8, 4);
  chip.rx.Write(kR9, c.control9, 4);
  chip.rx_pins = c.pins;
  // The plug is in for the internal loop-back case too, but there the pins and the line receiver
  // are off, so the word can have come only by the internal way.
  chip.conn.SetLoopback(true);
  chip.tx.Write(kTData1 + 8, c.word, 4);
  chip.Run(Micros(400));
  EXPECT_EQ(chip.rx.Read(kRStatus, 4), c.status) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Arinc429RxCheck,
    ::testing::Values(
        RxCase{"taken", 80, 0, 0, 0, 0x4, true, 0x1, 0x004},
        RxCase{"line receiver off", 80, 0, 0, 0, 0x0, true, 0x1, 0},
        RxCase{"pins in another function", 80, 0, 0, 0, 0x4, false, 0x1, 0},
        RxCase{"4 % off the channel's rate: taken", 77, 0, 0, 0, 0x4, true, 0x1, 0x004},
        RxCase{"20 % off: error", 64, 0, 0, 0, 0x4, true, 0x1, 0x400},
        RxCase{"even parity with the check on: error", 80, 0, 0, 0x4, 0x4, true, 0x3, 0x400},
        RxCase{"odd parity with the check on: taken", 80, 0, 0, 0x4, 0x4, true, 0x1, 0x004},
        RxCase{"SDI bits match: taken", 80, 0x4, 0x0004, 0, 0x4, true, 0x101, 0x004},
        RxCase{"SDI bits differ: dropped quietly", 80, 0x4, 0x0004, 0, 0x4, true, 0x201, 0},
        RxCase{"internal loop-back takes the transmitter's word without pins", 80, 0x0400, 0, 0, 0, false, 0x1,
               0x004}));

TEST(Arinc429Rx, OverflowSetsErrWhichOnlyAOneClears) {
  Chip chip;
  chip.StartRx3(80);
  // The FIFO holds 16 words, so the 17th overflows. Counting from 1 lets the read further down
  // tell which end of the queue was kept.
  for (int i = 0; i < 17; i++) {
    chip.conn.Send(static_cast<uint32_t>(i + 1));
  }
  chip.Run(17 * 36 * Arinc429Connector::kTesterBitTicks);
  // The flag groups are eight bits apart: ready 0x4, error 0x400, half full 0x40000, full
  // 0x4000000.
  EXPECT_EQ(chip.rx.Read(kRStatus, 4), 0x04040404u) << "full, half full, error, word ready";
  chip.rx.Write(kRStatus, 0x0, 4);
  EXPECT_EQ(chip.rx.Read(kRStatus, 4) & 0x400, 0x400u);
  chip.rx.Write(kRStatus, 0x400, 4);
  EXPECT_EQ(chip.rx.Read(kRStatus, 4), 0x04040004u);
  EXPECT_EQ(chip.rx.Read(kRData1 + 8, 4), 1u) << "the oldest word first; the 17th was dropped";
  chip.rx.Write(kR7, 0x4, 4);  // empty the FIFO
  EXPECT_EQ(chip.rx.Read(kRStatus, 4), 0u);
  EXPECT_EQ(chip.Errors(), 0u);
}

TEST(Arinc429Connector, TesterWordsArriveAfterTheirBitsAndOneAtATime) {
  Chip chip;
  chip.StartRx3(80);
  // Starting away from time 0 shows that arrival counts from Send: the first word ends at 5 + 320
  // us, and the second, which starts at 365 us, ends at 685 us.
  chip.Run(Micros(5));
  chip.conn.Send(0xAAAA);
  chip.conn.Send(0x5555);
  chip.Run(Micros(319));
  EXPECT_EQ(chip.rx.Read(kRStatus, 4) & 0x4, 0u);
  chip.Run(Micros(1));
  EXPECT_EQ(chip.rx.Read(kRData1 + 8, 4), 0xAAAAu);
  chip.Run(Micros(359));
  EXPECT_EQ(chip.rx.Read(kRStatus, 4) & 0x4, 0u) << "the second word starts after a 4-bit gap";
  chip.Run(Micros(1));
  EXPECT_EQ(chip.rx.Read(kRData1 + 8, 4), 0x5555u);
}

TEST(Arinc429Connector, OnlyThePlugLeadsTheTransmitLineBack) {
  Chip chip;
  chip.StartTx3(80);
  chip.StartRx3(80);
  chip.tx.Write(kTData1 + 8, 0x1, 4);
  chip.Run(Micros(400));
  EXPECT_EQ(chip.line.size(), 1u) << "the word is on the line";
  EXPECT_EQ(chip.rx.Read(kRStatus, 4), 0u) << "but nothing leads it back";
  chip.conn.SetLoopback(true);
  chip.tx.Write(kTData1 + 8, 0x1, 4);
  chip.Run(Micros(400));
  EXPECT_EQ(chip.rx.Read(kRStatus, 4), 0x4u);
}

TEST(Arinc429Models, ResetStopsTheLineAndEmptiesEverything) {
  Chip chip;
  chip.StartTx3(80);
  chip.StartRx3(80);
  chip.conn.SetLoopback(true);
  chip.tx.Write(kTData1 + 8, 0x1, 4);
  chip.tx.Write(kTData1 + 8, 0x2, 4);
  chip.Run(Micros(400));
  // The reset falls at 400 us, inside the second word's slot of 360 to 680 us. The further 800 us
  // would let that word finish if the reset left it scheduled.
  chip.tx.Reset();
  chip.rx.Reset();
  chip.Run(Micros(800));
  EXPECT_EQ(chip.line.size(), 1u) << "the word in the FIFO never went out";
  // The first word had been received and was left unread, so 0 shows that the reset emptied the
  // receive FIFO.
  EXPECT_EQ(chip.rx.Read(kRStatus, 4), 0u);
  EXPECT_EQ(chip.tx.Read(kTStatus, 4), 0xFu);
  EXPECT_EQ(chip.tx.Read(kT1, 4), 0u);
}

}  // namespace
