// The SSP model as SPI master with the chip-select decoder and parts behind it.
#include <gtest/gtest.h>

#include <vector>

#include "models/cs_decoder.h"
#include "models/ssp.h"

namespace {

using board::Clock;
using board::CsDecoder;
using board::Ssp;

// Answers each byte with the previous one it received; records selects.
class EchoPart : public board::SpiDevice {
 public:
  void Select(bool s) override { events.push_back(s ? "sel" : "desel"); selected = s; }
  uint8_t Transfer(uint8_t mosi, unsigned mode) override {
    got.push_back(mosi);
    modes.push_back(mode);
    // The old value is taken before last is overwritten, so replies lag one byte behind: 0xA5
    // first, then the bytes received.
    const uint8_t out = last;
    last = mosi;
    return out;
  }
  bool selected = false;
  // Differs from the 0xFF read when no part is selected, so a test can tell an answer from an idle
  // bus.
  uint8_t last = 0xA5;
  std::vector<uint8_t> got;
  std::vector<unsigned> modes;
  std::vector<std::string> events;
};

constexpr uint32_t kCr0 = 0x00, kCr1 = 0x04, kDr = 0x08, kSr = 0x0C, kCpsr = 0x10, kRis = 0x18, kIcr = 0x20;
constexpr uint32_t kTfe = 1, kTnf = 2, kRne = 4, kRff = 8, kBsy = 16;

class SspBus : public ::testing::Test {
 protected:
  // The clock rate is passed as a function, so a test can change ssp_hz after construction. The
  // members handed to ssp are declared before it and so are built first.
  SspBus() : ssp(1, clock, [this] { return ssp_hz; }, Ssp::Wiring{decoder}, log) {
    decoder.Attach(8, card);
    decoder.Attach(12, expander);
  }
  // The firmware's normal set-up: SCR 32, CPSDVSR 2, 8-bit frames, mode 0.
  void Setup(uint32_t cr0_extra = 0) {
    // The low bits hold the frame size less one, 7 for 8 bits. The bit rate is ssp_hz / (CPSDVSR *
    // (SCR + 1)), here 96 MHz / (2 * 33).
    ssp.Write(kCr0, (32u << 8) | 7u | cr0_extra, 4);
    ssp.Write(kCpsr, 2, 4);
    ssp.Write(kCr1, 2, 4);  // SSE, master
  }
  void Select(int n) {
    decoder.SetLine(4, false);
    for (int i = 0; i < 4; i++) decoder.SetLine(i, (n >> i) & 1);
  }
  void Deselect() { decoder.SetLine(4, true); }
  uint32_t Sr() { return ssp.Read(kSr, 4); }
  void RunFor(board::SimTime t) { clock.AdvanceTo(clock.Now() + t); }

  Clock clock;
  board::AccessLog log;
  uint64_t ssp_hz = 96'000'000;
  CsDecoder decoder;
  EchoPart card, expander;
  Ssp ssp;
};

TEST_F(SspBus, OneByteTakesEightBitTimesAtClockOver66) {
  Setup();
  Select(8);
  EXPECT_DOUBLE_EQ(ssp.BitRate(), 96e6 / 66);
  // The byte moves to the shifter at once, so the transmit FIFO is empty again (TFE) while the
  // port is busy.
  ssp.Write(kDr, 0x40, 4);
  EXPECT_EQ(Sr() & (kTfe | kBsy | kRne), kTfe | kBsy) << "the byte is in the shifter";
  const board::SimTime frame = 66 * 8;  // master-clock ticks
  // One tick before the end of the frame nothing has been received; the next tick delivers the
  // byte.
  RunFor(frame - 1);
  EXPECT_EQ(Sr() & kRne, 0u);
  RunFor(1);
  EXPECT_EQ(Sr() & (kRne | kBsy), kRne);
  EXPECT_EQ(ssp.Read(kDr, 4), 0xA5u);
  EXPECT_EQ(card.got, std::vector<uint8_t>{0x40});
  EXPECT_EQ(card.modes, std::vector<unsigned>{0});
}

TEST_F(SspBus, SlowSetUpRunsAt11kHz) {
  // 750 kHz / 66 gives 11363.6 bit/s, so 8 bits take 704 us: nothing has arrived at 703 us, and
  // the byte is there at 705.
  ssp_hz = 96'000'000 / 128;  // SSP_HCLKdiv128
  Setup();
  EXPECT_NEAR(ssp.BitRate(), 11363.6, 0.1);
  Select(8);
  ssp.Write(kDr, 0xFF, 4);
  RunFor(board::Micros(703));
  EXPECT_EQ(Sr() & kRne, 0u) << "one byte is about 0.7 ms";
  RunFor(board::Micros(2));
  EXPECT_EQ(Sr() & kRne, kRne);
}

TEST_F(SspBus, NineBytesSentWithoutReadingOverrunTheReceiveFifo) {
  Setup();
  Select(8);
  // SSP_SendByte: wait for room, write; never read.
  for (uint8_t b = 1; b <= 9; b++) {
    while (!(Sr() & kTnf)) RunFor(1);
    ssp.Write(kDr, b, 4);
  }
  // Nine frames of 5.5 us each are long over by then.
  RunFor(board::Millis(1));
  EXPECT_EQ(Sr() & (kRff | kRne | kTfe | kBsy), kRff | kRne | kTfe);
  // The overrun flag is bit 0 of the raw interrupt status, and the write of 1 to kIcr below clears
  // it.
  EXPECT_EQ(ssp.Read(kRis, 4) & 1u, 1u) << "overrun";
  std::vector<uint32_t> rx;
  while (Sr() & kRne) rx.push_back(ssp.Read(kDr, 4));
  // The ninth frame's byte (echo of 8) was lost; the part saw all nine.
  EXPECT_EQ(rx, (std::vector<uint32_t>{0xA5, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(card.got.size(), 9u);
  ssp.Write(kIcr, 1, 4);
  EXPECT_EQ(ssp.Read(kRis, 4) & 1u, 0u);
}

TEST_F(SspBus, TransmitFifoHoldsEightAndKeepsOrder) {
  Setup();
  Select(8);
  // The clock stands still in this loop, so no frame ends and no room is made.
  for (uint8_t b = 0; b < 9; b++) ssp.Write(kDr, 0x10 + b, 4);  // 1 shifting + 8 queued
  EXPECT_EQ(Sr() & kTnf, 0u);
  EXPECT_EQ(log.Count(board::AccessIssue::FirmwareError), 0u);
  ssp.Write(kDr, 0x99, 4);
  EXPECT_EQ(log.Count(board::AccessIssue::FirmwareError), 1u) << "a write to a full FIFO is a firmware error";
  RunFor(board::Millis(1));
  EXPECT_EQ(card.got.size(), 9u);
  // 0x18 is the ninth byte, 0x10 + 8. The refused 0x99 never reaches the part.
  EXPECT_EQ(card.got.back(), 0x18);
}

TEST_F(SspBus, DeInitModeThreeReachesThePart) {
  // spi_DeInit: SPO high, SPH second edge, SCR 0.
  ssp.Write(kCr0, 7u | (1u << 6) | (1u << 7), 4);
  ssp.Write(kCpsr, 2, 4);
  ssp.Write(kCr1, 2, 4);
  Select(8);
  ssp.Write(kDr, 0x55, 4);
  RunFor(board::Micros(10));
  // The mode number is SPO * 2 + SPH, so both bits set give 3.
  EXPECT_EQ(card.modes, std::vector<unsigned>{3});
}

TEST_F(SspBus, DecoderRoutesBytesOnlyToTheAddressedPart) {
  Setup();
  // The byte counts add up from row to row: output 8 gives the card its one byte and output 12 the
  // expander its one. Output 3 and the disabled decoder reach neither, so both counts stay and
  // 0xFF is read. Each part is addressed once, which is why both answer 0xA5.
  struct Case {
    int output;  // -1: enable high
    uint32_t expect_rx;
    size_t card_bytes, expander_bytes;
  } cases[] = {{8, 0xA5, 1, 0}, {12, 0xA5, 1, 1}, {3, 0xFF, 1, 1}, {-1, 0xFF, 1, 1}};
  for (const Case& c : cases) {
    if (c.output < 0)
      Deselect();
    else
      Select(c.output);
    ssp.Write(kDr, 0x42, 4);
    RunFor(board::Micros(10));
    // This read also empties the receive FIFO, so that the next row sees its own byte.
    EXPECT_EQ(ssp.Read(kDr, 4), c.expect_rx) << "output " << c.output;
    EXPECT_EQ(card.got.size(), c.card_bytes) << "output " << c.output;
    EXPECT_EQ(expander.got.size(), c.expander_bytes) << "output " << c.output;
    Deselect();
  }
}

TEST_F(SspBus, EnableLowFirstSelectsTheOldAddressUntilTheLinesChange) {
  // multi_Write from 12 (expander) to 8 (card): enable low, then A0..A3.
  Select(12);
  Deselect();
  // Drops the events of the first selection, leaving only those of the switch to be compared.
  expander.events.clear();
  decoder.SetLine(4, false);
  EXPECT_TRUE(expander.selected);
  decoder.SetLine(0, false);
  decoder.SetLine(1, false);
  decoder.SetLine(2, false);  // 12 -> 8
  decoder.SetLine(3, true);
  EXPECT_FALSE(expander.selected);
  EXPECT_TRUE(card.selected);
  EXPECT_EQ(decoder.Selected(), 8);
  EXPECT_EQ(expander.events, (std::vector<std::string>{"sel", "desel"}));
  Deselect();
  EXPECT_FALSE(card.selected);
  EXPECT_EQ(decoder.Selected(), CsDecoder::kNone);
}

}  // namespace
