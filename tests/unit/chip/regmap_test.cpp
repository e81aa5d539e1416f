// Register maps reached by name (ADC, DAC, Ethernet): each name lands at the
// documented address with the documented width. The set-up words the
// firmware writes as numbers are checked against the named fields by
// static_assert in the register headers; what the ETH_G_CFG pair does is in
// library_on_board_test.cpp.
#include <gtest/gtest.h>

#include "chip_lib.h"
#include "recording_port.h"

namespace {

using namespace chiptest;

// Checks that assigning to a register by name in the ADC, DAC and Ethernet blocks and the packet
// buffer arrives as one write of the expected address and width. Each row pairs a capture-free
// lambda that does the assignment with a block base plus offset. The test body binds a fresh
// RecordingPort, runs the lambda and then reads the port's log. The port must exist before the
// lambda runs, because its constructor binds it as the target of register accesses.
struct PlaceCase {
  const char* what;
  void (*write)();
  uint32_t addr;
  unsigned size;
};
// GoogleTest finds this overload by argument-dependent lookup and shows the register name in its
// messages instead of the raw bytes of the parameter.
void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.what; }

class RegisterPlace : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(RegisterPlace, NameReachesItsAddress) {
  const PlaceCase& c = GetParam();
  RecordingPort port;
  c.write();
  // A register written in two halves would log two entries and stop here. The assertion also
  // guards the index 0 used below.
  ASSERT_EQ(port.Writes().size(), 1u) << c.what;
  EXPECT_EQ(port.Writes()[0].addr, c.addr) << c.what;
  // Width tells the ETH_G_CFG pair from its parts: the pair is one 4-byte write at +0x1C, which
  // also covers the 2-byte ETH_G_CFGh at +0x1E.
  EXPECT_EQ(port.Writes()[0].size, c.size) << c.what;
}

// The value 1 is not compared, only where it lands. MDR_ETH_BUF is indexed in 32-bit words, so
// index 0x1000 / 4 = 1024 is byte offset 0x1000, and a size of 0x2000 puts the last word at
// 0x1FFC.
INSTANTIATE_TEST_SUITE_P(
    Maps, RegisterPlace,
    ::testing::Values(PlaceCase{"ADC1_CFG", [] { MDR_ADC->ADC1_CFG = 1; }, kAdc + 0x00, 4},
                      PlaceCase{"ADC2_CFG", [] { MDR_ADC->ADC2_CFG = 1; }, kAdc + 0x04, 4},
                      PlaceCase{"ADC1_RESULT", [] { MDR_ADC->ADC1_RESULT = 1; }, kAdc + 0x18, 4},
                      PlaceCase{"ADC1_STATUS", [] { MDR_ADC->ADC1_STATUS = 1; }, kAdc + 0x20, 4},
                      PlaceCase{"ADC2_CHSEL", [] { MDR_ADC->ADC2_CHSEL = 1; }, kAdc + 0x2C, 4},
                      PlaceCase{"DAC CFG", [] { MDR_DAC->CFG = 1; }, kDac + 0x00, 4},
                      PlaceCase{"DAC1_DATA", [] { MDR_DAC->DAC1_DATA = 1; }, kDac + 0x04, 4},
                      PlaceCase{"DAC2_DATA", [] { MDR_DAC->DAC2_DATA = 1; }, kDac + 0x08, 4},
                      PlaceCase{"ETH_Dilimiter", [] { MDR_ETHERNET1->ETH_Dilimiter = 1; }, kEth + 0x00, 2},
                      PlaceCase{"ETH_MAC_H", [] { MDR_ETHERNET1->ETH_MAC_H = 1; }, kEth + 0x06, 2},
                      PlaceCase{"ETH_HASH3", [] { MDR_ETHERNET1->ETH_HASH3 = 1; }, kEth + 0x0E, 2},
                      PlaceCase{"ETH_JitterWnd", [] { MDR_ETHERNET1->ETH_JitterWnd = 1; }, kEth + 0x16, 2},
                      PlaceCase{"ETH_X_CFG", [] { MDR_ETHERNET1->ETH_X_CFG = 1; }, kEth + 0x1A, 2},
                      PlaceCase{"ETH_G_CFGh", [] { MDR_ETHERNET1->ETH_G_CFGh = 1; }, kEth + 0x1E, 2},
                      PlaceCase{"ETH_G_CFG pair", [] { ETH_G_CFG(MDR_ETHERNET1) = 1; }, kEth + 0x1C, 4},
                      PlaceCase{"ETH_IFR", [] { MDR_ETHERNET1->ETH_IFR = 1; }, kEth + 0x22, 2},
                      PlaceCase{"ETH_MDIO_DATA", [] { MDR_ETHERNET1->ETH_MDIO_DATA = 1; }, kEth + 0x26, 2},
                      PlaceCase{"ETH_R_Head", [] { MDR_ETHERNET1->ETH_R_Head = 1; }, kEth + 0x28, 2},
                      PlaceCase{"ETH_X_Tail", [] { MDR_ETHERNET1->ETH_X_Tail = 1; }, kEth + 0x2A, 2},
                      PlaceCase{"ETH_STAT", [] { MDR_ETHERNET1->ETH_STAT = 1; }, kEth + 0x30, 2},
                      PlaceCase{"PHY_Control", [] { MDR_ETHERNET1->PHY_Control = 1; }, kEth + 0x34, 2},
                      PlaceCase{"packet buffer, transmit ring start", [] { MDR_ETH_BUF[0x1000 / 4] = 1; },
                                kEthBuf + 0x1000, 4},
                      PlaceCase{"packet buffer, last word", [] { MDR_ETH_BUF[MDR_ETH_BUF_SIZE / 4 - 1] = 1; },
                                kEthBuf + 0x1FFC, 4}));

}  // namespace
