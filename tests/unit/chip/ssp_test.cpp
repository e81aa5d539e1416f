// SSP library: frame format, bit-rate divisors and enables as written to the
// controller, for the set-ups the SPI bus module uses and the extremes. An
// exchange through the data register and the flags is in library_on_board_test.cpp.
#include <gtest/gtest.h>

#include "chip_lib.h"
#include "line_setups.h"
#include "recording_port.h"

namespace {

using namespace chiptest;

// Runs the SSP library against a RecordingPort and compares the register values it leaves behind.
// The parameterized cases pass a complete set-up record through SSP_Init and check the frame,
// prescaler and control words, along with the order of the writes. The remaining tests cover the
// clock divider word that the SSP ports share, the bus module's full call sequence and the DMA
// request bits. Each test has its own port, so no register state carries over between them.
constexpr uint32_t kCR0 = 0x00, kCR1 = 0x04, kCPSR = 0x10, kDMACR = 0x24;

struct InitCase {
  const char* what;
  SSP_InitTypeDef init;
  uint32_t cr0, cr1, cpsr;
};
void PrintTo(const InitCase& c, std::ostream* os) { *os << c.what; }

// Assigns the fields directly, without SSP_StructInit, so a row states its whole set-up and does
// not lean on library defaults.
SSP_InitTypeDef Setup(uint16_t scr, uint16_t cpsdvsr, uint16_t mode, uint16_t word, uint16_t sph, uint16_t spo,
                      uint16_t frf, uint16_t flow) {
  SSP_InitTypeDef s;
  s.SSP_SCR = scr;
  s.SSP_CPSDVSR = cpsdvsr;
  s.SSP_Mode = mode;
  s.SSP_WordLength = word;
  s.SSP_SPH = sph;
  s.SSP_SPO = spo;
  s.SSP_FRF = frf;
  s.SSP_HardwareFlowControl = flow;
  return s;
}

class SspInit : public ::testing::TestWithParam<InitCase> {};

// CR0: DSS bits 0..3, FRF 4..5, SPO 6, SPH 7, SCR 8..15. CR1: LBM 0, SSE 1, MS 2, SOD 3.
TEST_P(SspInit, ProgramsFrameAndDivisors) {
  const InitCase& c = GetParam();
  RecordingPort port;
  port.Preset(kSsp1 + kCR1, SSP_CR1_SSE);  // running with an earlier set-up
  SSP_Init(MDR_SSP1, &c.init);
  EXPECT_EQ(port.Value(kSsp1 + kCR0), c.cr0) << c.what;
  EXPECT_EQ(port.Value(kSsp1 + kCPSR), c.cpsr) << c.what;
  EXPECT_EQ(port.Value(kSsp1 + kCR1), c.cr1) << c.what;
  // The port is off while its format changes.
  const int cr0 = port.FirstWrite(kSsp1 + kCR0);
  // Preset does not log, so index 0 is the first write the library made. FirstWrite gives -1 if
  // CR0 was not written and 0 if nothing came before it; either would make the index below
  // invalid.
  ASSERT_GE(cr0, 1) << c.what;
  const Access& before = port.Writes()[cr0 - 1];
  // The write directly before CR0 has to be the CR1 write that clears SSE, with nothing in
  // between.
  EXPECT_EQ(before.addr, kSsp1 + kCR1) << c.what;
  EXPECT_EQ(before.value & SSP_CR1_SSE, 0u) << c.what;
  // Setting up SSP1 must not write anywhere in SSP2's block.
  EXPECT_TRUE(port.WritesIn(kSsp2, kBlockSize).empty()) << c.what;
}

// DSS holds the word length minus one. For the normal set-up, SCR 32 gives 0x2000 and 8 bits give
// 7, so CR0 is 0x2007. Mode 3 sets SPO and SPH, 0x40 + 0x80, giving 0x00C7. The slave row adds up
// 0xFF00, FRF 1 as 0x10 and DSS 15 to 0xFF1F. An odd prescaler of 3 is expected to read back as 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, SspInit,
    ::testing::Values(
        // SSP clock / (2 x 33) = SSP clock / 66, 8-bit, SPI mode 0.
        InitCase{"SPI bus normal set-up",
                 Setup(32, 2, SSP_ModeMaster, SSP_WordLength8b, SSP_SPH_1Edge, SSP_SPO_Low, SSP_FRF_SPI_Motorola,
                       SSP_HardwareFlowControl_SSE),
                 0x2007, 0x02, 2},
        InitCase{"SPI bus de-init set-up, mode 3",
                 Setup(0, 2, SSP_ModeMaster, SSP_WordLength8b, SSP_SPH_2Edge, SSP_SPO_High, SSP_FRF_SPI_Motorola,
                       SSP_HardwareFlowControl_SSE),
                 0x00C7, 0x02, 2},
        InitCase{"slave, 16-bit TI frames, slowest",
                 Setup(255, 254, SSP_ModeSlave, SSP_WordLength16b, SSP_SPH_1Edge, SSP_SPO_Low, SSP_FRF_SSI_TI,
                       SSP_HardwareFlowControl_SOD),
                 0xFF1F, 0x0C, 254},
        InitCase{"4-bit Microwire, loop-back, not enabled",
                 Setup(1, 4, SSP_ModeMaster, SSP_WordLength4b, SSP_SPH_1Edge, SSP_SPO_Low, SSP_FRF_Microwire,
                       SSP_HardwareFlowControl_LBM),
                 0x0123, 0x01, 4},
        // The prescaler is even: bit 0 does not exist.
        InitCase{"odd prescaler", Setup(7, 3, SSP_ModeMaster, SSP_WordLength8b, SSP_SPH_1Edge, SSP_SPO_Low,
                                        SSP_FRF_SPI_Motorola, SSP_HardwareFlowControl_None),
                 0x0707, 0x00, 2}));

// One word serves several ports: SSP1 has its divider in bits 0..7 and enable in bit 24, SSP2 has
// bits 8..15 and bit 25. The divider field is the exponent, so HCLKdiv128 is 7.
TEST(Ssp, BrgInitSetsItsOwnDividerAndEnableOnly) {
  RecordingPort port;
  port.Preset(kSspClock, 0x04070000);  // SSP3: divider 7, enabled
  SSP_BRGInit(MDR_SSP1, SSP_HCLKdiv128);
  EXPECT_EQ(port.Value(kSspClock), 0x05070007u);
  SSP_BRGInit(MDR_SSP2, SSP_HCLKdiv2);
  EXPECT_EQ(port.Value(kSspClock), 0x07070107u);
  SSP_BRGInit(MDR_SSP1, SSP_HCLKdiv1);
  // Going from 7 back to 0 shows that the old divider is cleared first; a plain OR would leave 7
  // in place.
  EXPECT_EQ(port.Value(kSspClock), 0x07070100u);
}

TEST(Ssp, SpiBusSequenceLeavesThePortRunningWithoutDma) {
  RecordingPort port;
  // Both DMA requests start switched on, so the zero expected at the end has to come from the
  // sequence.
  port.Preset(kSsp1 + kDMACR, SSP_DMACR_RXDMAE | SSP_DMACR_TXDMAE);
  SSP_DeInit(MDR_SSP1);
  SSP_BRGInit(MDR_SSP1, SSP_HCLKdiv1);
  SSP_InitTypeDef s = SpiBusSsp();
  SSP_Init(MDR_SSP1, &s);
  SSP_DMACmd(MDR_SSP1, SSP_DMA_TXE | SSP_DMA_RXE, DISABLE);
  SSP_Cmd(MDR_SSP1, ENABLE);
  EXPECT_EQ(port.Value(kSsp1 + kCR0), 0x2007u);
  // 0x02 is SSE alone: master mode leaves MS clear, and loop-back is off because SpiBusSsp was
  // called without extra bits.
  EXPECT_EQ(port.Value(kSsp1 + kCR1), 0x02u);
  EXPECT_EQ(port.Value(kSsp1 + kCPSR), 2u);
  EXPECT_EQ(port.Value(kSsp1 + kDMACR), 0u);
  EXPECT_EQ(port.Value(kSspClock), 0x01000000u);
  SSP_Cmd(MDR_SSP1, DISABLE);
  EXPECT_EQ(port.Value(kSsp1 + kCR1), 0x00u);
}

// Transmit is bit 1 and receive is bit 0. Each call must keep the other bit, hence 2, then 3, then
// 1.
TEST(Ssp, DmaRequestsSwitchIndividually) {
  RecordingPort port;
  SSP_DMACmd(MDR_SSP2, SSP_DMA_TXE, ENABLE);
  EXPECT_EQ(port.Value(kSsp2 + kDMACR), 0x2u);
  SSP_DMACmd(MDR_SSP2, SSP_DMA_RXE, ENABLE);
  EXPECT_EQ(port.Value(kSsp2 + kDMACR), 0x3u);
  SSP_DMACmd(MDR_SSP2, SSP_DMA_TXE, DISABLE);
  EXPECT_EQ(port.Value(kSsp2 + kDMACR), 0x1u);
}

}  // namespace
