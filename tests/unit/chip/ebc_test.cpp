// External bus library: the NAND timings and mode EBC_Init programs. The
// NAND chip through the window and its ready line behind EBC_GetBusyStatus
// are in library_on_board_test.cpp (the bus model does not time the NAND
// cycles, so the timings are checked here as the fields they fill).
#include <gtest/gtest.h>

#include "chip_lib.h"
#include "recording_port.h"

namespace {

using namespace chiptest;

constexpr uint32_t kControl = kEbc + 0x00, kNandCycles = kEbc + 0x04;

struct EbcCase {
  const char* what;
  uint32_t trc, twc, trea, twp, twhr, talea, trr;
  uint32_t nand_cycles;  // tRC bits 0..3, tWC 4..7, tREA 8..11, tWP 12..15, tWHR 16..19, tALEA 20..23, tRR 24..27
};
void PrintTo(const EbcCase& c, std::ostream* os) { *os << c.what; }

class EbcNand : public ::testing::TestWithParam<EbcCase> {};

TEST_P(EbcNand, ProgramsTimingsThenSwitchesToNand) {
  const EbcCase& c = GetParam();
  RecordingPort port;
  EBC_InitTypeDef init;
  EBC_StructInit(&init);
  init.EBC_Mode = EBC_MODE_NAND;
  init.EBC_NandTrc = c.trc;
  init.EBC_NandTwc = c.twc;
  init.EBC_NandTrea = c.trea;
  init.EBC_NandTwp = c.twp;
  init.EBC_NandTwhr = c.twhr;
  init.EBC_NandTalea = c.talea;
  init.EBC_NandTrr = c.trr;
  EBC_Init(&init);
  EXPECT_EQ(port.Value(kNandCycles), c.nand_cycles) << c.what;
  // NAND mode, positive strobes, little-endian, the default (longest) wait states.
  EXPECT_EQ(port.Value(kControl), 0x0000F004u) << c.what;
  EXPECT_LT(port.FirstWrite(kNandCycles), port.FirstWrite(kControl)) << c.what << ": timings before the mode";
  EXPECT_EQ(port.Writes().size(), port.WritesIn(kEbc, kBlockSize).size()) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EbcNand,
    ::testing::Values(EbcCase{"NAND driver set-up", 8, 8, 4, 4, 5, 1, 2, 0x02154488},
                      EbcCase{"fastest", 0, 0, 0, 0, 0, 0, 0, 0x00000000},
                      EbcCase{"longest", 15, 15, 15, 15, 15, 15, 15, 0x0FFFFFFF},
                      // Too long for a field: capped at 15, never wrapped to a short time.
                      EbcCase{"beyond the fields", 16, 20, 4, 31, 5, 1, 255, 0x0F15F4FF}));

TEST(Ebc, StructInitDefaultsAreTheSlowestSettings) {
  RecordingPort port;
  EBC_InitTypeDef init;
  EBC_StructInit(&init);
  init.EBC_Mode = EBC_MODE_NAND;
  EBC_Init(&init);
  EXPECT_EQ(port.Value(kNandCycles), 0x0FFFFFFFu);
  EXPECT_EQ(port.Value(kControl), 0x0000F004u);
}

TEST(Ebc, OtherModesAndOptions) {
  RecordingPort port;
  EBC_InitTypeDef init;
  EBC_StructInit(&init);
  init.EBC_Mode = EBC_MODE_RAM;
  init.EBC_Cpol = EBC_CPOL_NEGATIVE;
  init.EBC_EndianMode = EBC_MODE_BIG_ENDIAN;
  init.EBC_WaitState = 3;
  EBC_Init(&init);
  EXPECT_EQ(port.Value(kControl), 0x0000301Au);
  EBC_DeInit();
  EXPECT_EQ(port.Value(kControl), 0u);
}

}  // namespace
