// ARINC 429 library: channel set-up bits, dividers, data registers and
// flags of the transmitter and the receiver. What the line drivers
// (CONTROL4) and line receivers (CONTROL9) do is in library_on_board_test.cpp.
#include <gtest/gtest.h>

#include "chip_lib.h"
#include "recording_port.h"

namespace {

using namespace chiptest;

// Registers sit four bytes apart, and the data registers follow on from kTData1, one per channel,
// so channel 3's is at offset 0x14 + 8 = 0x1C.
constexpr uint32_t kT1 = kArincT + 0x00, kT2 = kArincT + 0x04, kT3 = kArincT + 0x08, kT4 = kArincT + 0x0C,
                   kTStatus = kArincT + 0x10, kTData1 = kArincT + 0x14;
constexpr uint32_t kR1 = kArincR + 0x00, kR2 = kArincR + 0x04, kR3 = kArincR + 0x08, kR4 = kArincR + 0x0C,
                   kR5 = kArincR + 0x10, kR6 = kArincR + 0x14, kR7 = kArincR + 0x18, kR8 = kArincR + 0x1C,
                   kR9 = kArincR + 0x20, kRStatus = kArincR + 0x24, kRData1 = kArincR + 0x28;

// Starting from a zeroed structure keeps any field not set here from holding stack garbage.
ARINC429T_InitChannelTypeDef TxSetup(uint32_t odd, uint8_t en_par, uint32_t clk, uint32_t div) {
  ARINC429T_InitChannelTypeDef s{};
  s.ARINC429T_ODD = odd;
  s.ARINC429T_EN_PAR = en_par;
  s.ARINC429T_CLK = clk;
  s.ARINC429T_DIV = div;
  return s;
}

TEST(Arinc429, LoopProgramSetUpOfChannels3And4) {
  RecordingPort port;
  // Whatever the blocks held before.
  for (uint32_t r : {kT1, kT2, kT3, kT4, kR1, kR2, kR3, kR4, kR5, kR8, kR9}) port.Preset(r, 0xFFFFFFFF);
  // The registers start as all ones, so a bit that neither this call nor the set-up after it
  // clears would show in the values checked below.
  ARINC429T_DeInit();
  // The divider goes in from bit 16 up: 80 is 0x50, which gives the 0x0050 upper half of the first
  // control word. The channel calls that follow must keep it.
  ARINC429T_BRG_Init(80);
  const ARINC429T_InitChannelTypeDef tx = TxSetup(ARINC429T_ODD_ADD_TO_ODD, ENABLE, ARINC429T_CLK_100_KHz, 0);
  ARINC429T_ChannelInit(ARINC429T_CHANNEL3, &tx);
  ARINC429T_ChannelInit(ARINC429T_CHANNEL4, &tx);
  ARINC429T_ChannelCmd(ARINC429T_CHANNEL3, ENABLE);
  ARINC429T_ChannelCmd(ARINC429T_CHANNEL4, ENABLE);
  // Channels 3, 4: enabled (bits 2, 3), high rate, parity on (10, 11) and odd (14, 15); divider 80.
  // Interrupts, channel dividers and line drivers off.
  EXPECT_EQ(port.Value(kT1), 0x0050CC0Cu);
  EXPECT_EQ(port.Value(kT2), 0u);
  EXPECT_EQ(port.Value(kT3), 0u);
  EXPECT_EQ(port.Value(kT4), 0u);

  // This has to come before ARINC429R_BRG_Init, because it zeroes the whole first control word,
  // divider included.
  ARINC429R_DeInit();
  ARINC429R_BRG_Init(80);
  ARINC429R_InitChannelTypeDef rx{};
  rx.ARINC429R_CLK = ARINC429R_CLK_100_KHz;
  rx.ARINC429R_DIV = 0;
  ARINC429R_ChannelInit(ARINC429R_CHANNEL3, &rx);
  ARINC429R_ChannelInit(ARINC429R_CHANNEL4, &rx);
  ARINC429R_ChannelCmd(ARINC429R_CHANNEL3, ENABLE);
  ARINC429R_ChannelCmd(ARINC429R_CHANNEL4, ENABLE);
  // Channels 3, 4 on at the high rate, divider 80; no checks, loop-back, interrupts or line receivers.
  EXPECT_EQ(port.Value(kR1), 0x0050000Cu);
  EXPECT_EQ(port.Value(kR2), 0u);
  EXPECT_EQ(port.Value(kR3), 0u);
  EXPECT_EQ(port.Value(kR4), 0u);
  EXPECT_EQ(port.Value(kR5), 0u);
  EXPECT_EQ(port.Value(kR8), 0u);
  EXPECT_EQ(port.Value(kR9), 0u);

  ARINC429T_SendData(ARINC429T_CHANNEL3, 0xF0);
  // Comparing the full list of writes also proves that the word was written exactly once and to
  // channel 3's register, as given, with no parity bit added by the library.
  EXPECT_EQ(port.ValuesWrittenTo(kArincT + 0x1C), std::vector<uint32_t>{0xF0});
}

// The expected results for one channel: the whole divider register after its byte has changed, and
// the address of its data register.
struct TxChannelCase {
  uint32_t channel;
  uint32_t control3;
  uint32_t data;
};
void PrintTo(const TxChannelCase& c, std::ostream* os) { *os << "channel code " << c.channel; }

class Arinc429TxChannel : public ::testing::TestWithParam<TxChannelCase> {};

TEST_P(Arinc429TxChannel, TouchesOnlyItsOwnBits) {
  const TxChannelCase& c = GetParam();
  RecordingPort port;
  // The channel code serves as a bit number. Code 2 gives n = 4: enable is bit 2, rate bit 6,
  // parity bit 10 and odd parity bit 14, each group of four lying next to the last.
  const uint32_t n = 1u << c.channel;
  // Every channel enabled with parity on and odd, the others at the low rate; divider 80;
  // each channel divider 0x11.
  port.Preset(kT1, 0x0050FFFF & ~(n << 4));
  // One divider byte per channel. A set-up that wrote the whole register instead of merging its
  // own byte would wipe out the other 0x11s.
  port.Preset(kT3, 0x11111111);
  // Every setting here is the opposite of the preset or differs from it, so a field that the
  // library failed to write would keep its old value and be noticed.
  const ARINC429T_InitChannelTypeDef tx = TxSetup(ARINC429T_ODD_ADD_TO_EVEN, DISABLE, ARINC429T_CLK_12_5_KHz, 0x60);
  ARINC429T_ChannelInit(c.channel, &tx);
  // Its CLK bit set, its EN_PAR and ODD bits cleared, its enable and the other channels left alone.
  EXPECT_EQ(port.Value(kT1), 0x0050FFFFu & ~((n << 8) | (n << 12))) << "channel " << c.channel;
  EXPECT_EQ(port.Value(kT3), c.control3) << "channel " << c.channel;
  ARINC429T_ChannelCmd(c.channel, DISABLE);
  // Looks at the four enable bits alone. For code 2 the result is 0xF & ~4 = 0xB: its own bit is
  // off and the other three channels still run.
  EXPECT_EQ(port.Value(kT1) & 0xFu, 0xFu & ~n) << "channel " << c.channel;
  ARINC429T_SendData(c.channel, 0x12345678);
  EXPECT_EQ(port.ValuesWrittenTo(c.data), std::vector<uint32_t>{0x12345678}) << "channel " << c.channel;
}

// The 0x60 moves up one byte per channel and the data address by four, so a wrong shift or stride
// fails in at least one case.
INSTANTIATE_TEST_SUITE_P(Channels, Arinc429TxChannel,
                         ::testing::Values(TxChannelCase{ARINC429T_CHANNEL1, 0x11111160, kTData1 + 0},
                                           TxChannelCase{ARINC429T_CHANNEL2, 0x11116011, kTData1 + 4},
                                           TxChannelCase{ARINC429T_CHANNEL3, 0x11601111, kTData1 + 8},
                                           TxChannelCase{ARINC429T_CHANNEL4, 0x60111111, kTData1 + 12}));

TEST(Arinc429, TransmitterFlagsAreReadPerChannel) {
  RecordingPort port;
  port.Hold(kTStatus, 0x00040008);  // channel 4 FIFO empty, channel 3 FIFO full
  // Each flag is asked for on the channel that has it and on one that does not, so an answer taken
  // from the wrong channel's bit fails.
  EXPECT_EQ(ARINC429T_GetFlagStatus(ARINC429T_CHANNEL4, ARINC429T_FLAG_EMP), SET);
  EXPECT_EQ(ARINC429T_GetFlagStatus(ARINC429T_CHANNEL3, ARINC429T_FLAG_EMP), RESET);
  EXPECT_EQ(ARINC429T_GetFlagStatus(ARINC429T_CHANNEL3, ARINC429T_FLAG_FF), SET);
  EXPECT_EQ(ARINC429T_GetFlagStatus(ARINC429T_CHANNEL4, ARINC429T_FLAG_FF), RESET);
  // Two sources in one call: channel 2 uses bit 1 of each group of eight, so the result is 0x002 |
  // 0x200 = 0x202.
  ARINC429T_ITConfig(ARINC429T_CHANNEL2, ARINC429T_IT_EMP | ARINC429T_IT_HF, ENABLE);
  EXPECT_EQ(port.Value(kT2), 0x00000202u);
}

// The complete values expected in the control registers, which start out clear, so a stray bit for
// another channel fails the comparison too.
struct RxChannelCase {
  uint32_t channel;
  uint32_t control1, control2, control3, control5, control6;
};
void PrintTo(const RxChannelCase& c, std::ostream* os) { *os << "channel code " << c.channel; }

class Arinc429RxChannel : public ::testing::TestWithParam<RxChannelCase> {};

TEST_P(Arinc429RxChannel, SetsRateCheckLoopBackAndDivider) {
  const RxChannelCase& c = GetParam();
  RecordingPort port;
  ARINC429R_InitChannelTypeDef rx{};
  rx.ARINC429R_CLK = ARINC429R_CLK_12_5_KHz;
  rx.ARINC429R_SD = ENABLE;
  rx.ARINC429R_LB = ENABLE;
  // The two bits differ on purpose: with equal values, a library that swapped them would still
  // pass. Only the first one appears in control3.
  rx.ARINC429R_SDI1 = 1;
  rx.ARINC429R_SDI2 = 0;
  rx.ARINC429R_DIV = 0x5A;
  ARINC429R_ChannelInit(c.channel, &rx);
  EXPECT_EQ(port.Value(kR1), c.control1) << "channel " << c.channel;
  EXPECT_EQ(port.Value(kR2), c.control2) << "channel " << c.channel;
  EXPECT_EQ(port.Value(kR3), c.control3) << "channel " << c.channel;
  EXPECT_EQ(port.Value(kR5), c.control5) << "channel " << c.channel;
  EXPECT_EQ(port.Value(kR6), c.control6) << "channel " << c.channel;
  // Setting up a channel does not switch it on.
  EXPECT_EQ(port.Value(kR1) & 0xFFu, 0u) << "channel " << c.channel;
}

// Dividers take one byte each, channels 1 to 4 in the fifth control register and 5 to 8 in the
// sixth. Channels 1, 4, 5 and 8 are therefore the ends of both registers, where a wrong split or
// shift shows.
INSTANTIATE_TEST_SUITE_P(Channels, Arinc429RxChannel,
                         ::testing::Values(RxChannelCase{ARINC429R_CHANNEL1, 0x0100, 0x0101, 0x0001, 0x5A, 0},
                                           RxChannelCase{ARINC429R_CHANNEL4, 0x0800, 0x0808, 0x0008, 0x5A000000, 0},
                                           RxChannelCase{ARINC429R_CHANNEL5, 0x1000, 0x1010, 0x0010, 0, 0x5A},
                                           RxChannelCase{ARINC429R_CHANNEL8, 0x8000, 0x8080, 0x0080, 0,
                                                         0x5A000000}));

TEST(Arinc429, ReceiverTakesWordsFromTheChannelsOwnRegister) {
  RecordingPort port;
  // Every data register holds a value that names its channel, so a read from a neighbour's
  // register cannot pass.
  for (uint32_t ch = 0; ch < 8; ch++) port.Hold(kRData1 + 4 * ch, 0xA0000000u + ch);
  port.Hold(kRStatus, 0x00000008);  // word ready on channel 4 only
  EXPECT_EQ(ARINC429R_GetFlagStatus(ARINC429R_CHANNEL3, ARINC429R_FLAG_DR), RESET);
  EXPECT_EQ(ARINC429R_GetFlagStatus(ARINC429R_CHANNEL4, ARINC429R_FLAG_DR), SET);
  EXPECT_EQ(ARINC429R_GetFlagStatus(ARINC429R_CHANNEL4, ARINC429R_FLAG_ERR), RESET);
  // Channel 3 has no word ready, yet the call returns what its register holds. It does not test
  // the flag, so callers must check DR first.
  EXPECT_EQ(ARINC429R_ReceiveDataDirect(ARINC429R_CHANNEL3), 0xA0000002u);
  EXPECT_EQ(ARINC429R_ReceiveDataDirect(ARINC429R_CHANNEL4), 0xA0000003u);
  EXPECT_EQ(ARINC429R_ReceiveDataDirect(ARINC429R_CHANNEL8), 0xA0000007u);
  // Polling flags and taking words must leave the registers unwritten, since a write to the status
  // register can clear error flags.
  EXPECT_TRUE(port.Writes().empty());
}

TEST(Arinc429, ReceiverDeInitStopsEveryChannelAndEmptiesTheFifos) {
  RecordingPort port;
  // All channel bits and the divider are set beforehand, so a zero afterwards shows that the
  // divider is lost too and has to be programmed again.
  port.Preset(kR1, 0x0050FFFF);
  port.Preset(kR4, 0xFFFFFFFF);
  port.Preset(kR8, 0xFF);
  port.Preset(kR9, 0xFF);
  ARINC429R_DeInit();
  EXPECT_EQ(port.Value(kR1), 0u);
  EXPECT_EQ(port.Value(kR4), 0u);
  EXPECT_EQ(port.Value(kR8), 0u);
  EXPECT_EQ(port.Value(kR9), 0u);
  // One write with a bit for each of the eight channels empties all the FIFOs together.
  EXPECT_EQ(port.ValuesWrittenTo(kR7), std::vector<uint32_t>{0xFF});
  EXPECT_LT(port.FirstWrite(kR1), port.FirstWrite(kR7)) << "channels stop before their FIFOs are emptied";
}

TEST(Arinc429, ErrorFlagIsClearedByWritingItsBit) {
  RecordingPort port;
  ARINC429R_ClearFlag(ARINC429R_CHANNEL6, ARINC429R_FLAG_ERR | ARINC429R_FLAG_DR);
  // ERR for channel 6 is bit 8 + 5 = 13, or 0x2000. The DR bit, 0x20, is left out of the write
  // although it was asked for. A plain write of one bit matters here: writing back a status value
  // read earlier would also clear other channels' errors.
  EXPECT_EQ(port.ValuesWrittenTo(kRStatus), std::vector<uint32_t>{0x00002000});
  ARINC429R_ITConfig(ARINC429R_CHANNEL6, ARINC429R_IT_DR, ENABLE);
  EXPECT_EQ(port.Value(kR4), 0x00000020u);
}

}  // namespace
