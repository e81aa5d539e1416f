// Register maps reached by name (ADC, DAC, Ethernet): each name lands at the
// documented address with the documented width, and the set-up words the
// firmware writes as numbers decode into the named fields.
#include <gtest/gtest.h>

#include "chip_lib.h"
#include "recording_port.h"

namespace {

using namespace chiptest;

struct PlaceCase {
  const char* what;
  void (*write)();
  uint32_t addr;
  unsigned size;
};
void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.what; }

class RegisterPlace : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(RegisterPlace, NameReachesItsAddress) {
  const PlaceCase& c = GetParam();
  RecordingPort port;
  c.write();
  ASSERT_EQ(port.Writes().size(), 1u) << c.what;
  EXPECT_EQ(port.Writes()[0].addr, c.addr) << c.what;
  EXPECT_EQ(port.Writes()[0].size, c.size) << c.what;
}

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

TEST(RegisterPlace, GeneralConfigPairIsOneWordLowHalfFirst) {
  RecordingPort port;
  ETH_G_CFG(MDR_ETHERNET1) = 0x00030080;
  port.Preset(kEth + 0x1E, 0x0003);
  MDR_ETHERNET1->ETH_G_CFGh &= ~(ETH_G_CFGh_XRST | ETH_G_CFGh_RRST);
  EXPECT_EQ(port.Value(kEth + 0x1E), 0u);
}

struct WordCase {
  const char* what;
  uint32_t literal;   // the number the firmware writes
  uint32_t composed;  // the same set-up from the named fields
};
void PrintTo(const WordCase& c, std::ostream* os) { *os << c.what; }

class SetUpWord : public ::testing::TestWithParam<WordCase> {};

TEST_P(SetUpWord, DecodesIntoNamedFields) {
  const WordCase& c = GetParam();
  EXPECT_EQ(c.composed, c.literal) << c.what << std::hex << ": composed 0x" << c.composed;
}

INSTANTIATE_TEST_SUITE_P(
    Firmware, SetUpWord,
    ::testing::Values(
        WordCase{"ADC_MCO_CLOCK", 0x2F20,
                 RST_CLK_ADC_MCO_CLOCK_ADC_CLK_EN | (15u << RST_CLK_ADC_MCO_CLOCK_ADC_C3_SEL_Pos) |
                     (2u << RST_CLK_ADC_MCO_CLOCK_ADC_C2_SEL_Pos)},
        WordCase{"ADC1_CFG set-up", 0xFEC2F025,
                 ADC1_CFG_REG_ADON | ADC1_CFG_REG_CLKS | ADC1_CFG_TS_EN | (15u << ADC1_CFG_REG_DIVCLK_Pos) |
                     (7u << ADC1_CFG_DELAY_GO_Pos) | (15u << ADC1_CFG_DELAY_ADC_Pos) | (1u << 22) | (1u << 23) |
                     (2u << ADC1_CFG_REG_CHS_Pos)},
        WordCase{"ADC1_CFG |= 0x10 selects channel 3", 3u,
                 ((0xFEC2F025u | 0x10u) & ADC1_CFG_REG_CHS_Msk) >> ADC1_CFG_REG_CHS_Pos},
        WordCase{"ADC1_CFG reserved field holds bits 22, 23", 0x00C00000u, 0xFEC2F025u & ADC1_CFG_RESERVED_Msk},
        WordCase{"DAC CFG: DAC0 on, reference bits 0", 0x4, DAC_CFG_ON_DAC0},
        WordCase{"DAC0 value field", 0xFFF, DAC1_DATA_DAC0DATA_Msk},
        WordCase{"ETH_CLOCK", 0x39000000,
                 RST_CLK_ETH_CLOCK_ETH_CLK_EN | RST_CLK_ETH_CLOCK_PHY_CLK_EN | (3u << RST_CLK_ETH_CLOCK_PHY_CLK_SEL_Pos)},
        WordCase{"ETH_R_CFG", 0x840E,
                 ETH_R_CFG_EN | (4u << ETH_R_CFG_EVNT_MODE_Pos) | ETH_R_CFG_AC_EN | ETH_R_CFG_UCA_EN |
                     ETH_R_CFG_BCA_EN},
        WordCase{"ETH_X_CFG", 0x81FA,
                 ETH_X_CFG_EN | (1u << ETH_X_CFG_EVNT_MODE_Pos) | ETH_X_CFG_PAD_EN | ETH_X_CFG_PRE_EN |
                     ETH_X_CFG_CRC_EN | ETH_X_CFG_IPG_EN | (10u << ETH_X_CFG_RtryCnt_Pos)},
        WordCase{"ETH_G_CFG pair", 0x00030080,
                 ((ETH_G_CFGh_XRST | ETH_G_CFGh_RRST) << 16) | (0x80u << ETH_G_CFGl_ColWnd_Pos)},
        WordCase{"PHY_Control bits kept", 0xF80E, ETH_PHY_CONTROL_PHYADD_Msk | ETH_PHY_CONTROL_MODE_Msk},
        WordCase{"PHY address 28, mode 1, out of reset", 28u * 2048u + 1u * 2u + 1u,
                 (28u << ETH_PHY_CONTROL_PHYADD_Pos) | (1u << ETH_PHY_CONTROL_MODE_Pos) | ETH_PHY_CONTROL_nRST},
        WordCase{"PHY_Status READY, LED1, LED3", 0x1A,
                 ETH_PHY_STATUS_READY | ETH_PHY_STATUS_LED1 | ETH_PHY_STATUS_LED3},
        WordCase{"ETH_STAT R_COUNT, one frame", 0x20, 1u << ETH_STAT_R_COUNT_Pos},
        WordCase{"ETH_STAT R_COUNT field", 0xE0, ETH_STAT_R_COUNT_Msk}));

}  // namespace
