// UART library: the divisor UART_Init programs from the clock controller's
// state, the order of its writes, and the registers behind the other
// operations. The frame format and the data and flags as the line makes
// them are in library_on_board_test.cpp; the line codes are static_asserts
// in lib_uart.h.
#include <gtest/gtest.h>

#include "chip_lib.h"
#include "line_setups.h"
#include "recording_port.h"

namespace {

using namespace chiptest;

// Byte offsets from a UART's base address; the tests add them to kUart1 or kUart2, so one set
// serves both blocks.
constexpr uint32_t kIBRD = 0x24, kFBRD = 0x28, kLCR_H = 0x2C, kCR = 0x30, kIMSC = 0x38,
                   kRIS = 0x3C, kMIS = 0x40, kICR = 0x44;

// Clock controller states: CPU_CLOCK, PLL_CONTROL, CLOCK_STATUS.
struct Clocks {
  // Raw register values, not frequencies. In clock_status, 0x04 is the HSE ready flag and 0x02 the
  // PLL's, so 0x06 means both are ready.
  uint32_t cpu_clock, pll_control, clock_status;
};
// The multiplier field in bits 8..11 of PLL_CONTROL holds the factor less one: 5 gives x 6, and 16
// MHz x 6 = 96 MHz.
constexpr Clocks k96MHz{0x0106, 0x0504, 0x06};     // HSE 16 MHz x 6 through CPU_C3
constexpr Clocks kHsiReset{0x0000, 0x0000, 0x00};  // HCLK on HSI, 8 MHz
constexpr Clocks kHseDirect{0x0102, 0x0000, 0x04}; // CPU_C1 = HSE, no PLL: 16 MHz
// Same control values as k96MHz with only the status cleared, so a clock worked out from the
// selections alone, without the ready flags, would come out as 96 MHz and fail the case.
constexpr Clocks kNoCrystal{0x0106, 0x0504, 0x00}; // HSE and PLL never became ready: 8 MHz
constexpr Clocks k96Div4{0x0196, 0x0504, 0x06};    // CPU_C3 divides by 4: 24 MHz
constexpr Clocks kLsi{0x0300, 0x0000, 0x00};       // HCLK on LSI, 40 kHz

// Neither Preset nor Hold adds to the write log, so a test can still demand an empty log after
// this call. CLOCK_STATUS is held because it must keep its ready flags whatever the library
// writes; the other three registers accept writes.
void SetClocks(RecordingPort& port, const Clocks& c, uint32_t uart_clock) {
  port.Preset(kCpuClock, c.cpu_clock);
  port.Preset(kPllControl, c.pll_control);
  port.Hold(kClockStatus, c.clock_status);
  port.Preset(kUartClock, uart_clock);
}


// One clock state and baud rate with the divisor expected from them. The expected numbers are
// written out rather than computed, so the test does not repeat the library's arithmetic.
struct DivisorCase {
  const char* what;
  Clocks clocks;
  uint32_t uart_clock;
  bool uart2;
  uint32_t baud;
  uint32_t ibrd, fbrd;  // clock / (16 x baud) with the fraction in 64ths, rounded
};
// GoogleTest finds this overload by argument-dependent lookup and names a failing case by its text
// instead of dumping the struct's bytes.
void PrintTo(const DivisorCase& c, std::ostream* os) { *os << c.what; }

class UartDivisor : public ::testing::TestWithParam<DivisorCase> {};

TEST_P(UartDivisor, ProgramsDivisorFromTheUartClock) {
  const DivisorCase& c = GetParam();
  // The port binds itself on construction and unbinds at the end of the scope, so it must exist
  // before the first library call, and each case starts with no registers set.
  RecordingPort port;
  SetClocks(port, c.clocks, c.uart_clock);
  const uint32_t base = c.uart2 ? kUart2 : kUart1;
  const UART_InitTypeDef init = UartLine(c.baud, UART_WordLength8b, UART_StopBits1, UART_Parity_No, UART_FIFO_OFF);
  ASSERT_EQ(UART_Init(c.uart2 ? MDR_UART2 : MDR_UART1, &init), SUCCESS) << c.what;
  EXPECT_EQ(port.Value(base + kIBRD), c.ibrd) << c.what;
  EXPECT_EQ(port.Value(base + kFBRD), c.fbrd) << c.what;
  EXPECT_EQ(port.Value(base + kLCR_H), 0x60u) << c.what << ": 8 data bits, no parity, 1 stop bit";
  EXPECT_EQ(port.Value(base + kCR), 0x0300u) << c.what << ": receiver and transmitter on, UART not yet enabled";
  // The two UART blocks are adjacent, 0x8000 apart, so a window of kBlockSize covers exactly one
  // of them.
  EXPECT_TRUE(port.WritesIn(c.uart2 ? kUart1 : kUart2, kBlockSize).empty()) << c.what << ": the other UART";
}

// Worked example: 96 MHz / (16 x 115200) = 52.083, so IBRD is 52 and 0.083 x 64 = 5.3 rounds to
// FBRD 5. Rounding up shows at 8 MHz: 4.340 leaves 0.340 x 64 = 21.8, giving 22.
INSTANTIATE_TEST_SUITE_P(
    Cases, UartDivisor,
    ::testing::Values(DivisorCase{"96 MHz, 115200", k96MHz, 0x01000000, false, 115200, 52, 5},
                      DivisorCase{"96 MHz, 57600", k96MHz, 0x01000000, false, 57600, 104, 11},
                      DivisorCase{"96 MHz, 38400", k96MHz, 0x01000000, false, 38400, 156, 16},
                      DivisorCase{"96 MHz, 19200", k96MHz, 0x01000000, false, 19200, 312, 32},
                      DivisorCase{"96 MHz, 9600", k96MHz, 0x01000000, false, 9600, 625, 0},
                      DivisorCase{"96 MHz, 4800", k96MHz, 0x01000000, false, 4800, 1250, 0},
                      DivisorCase{"96 MHz, fastest: divisor 1.0", k96MHz, 0x01000000, false, 6000000, 1, 0},
                      DivisorCase{"96 MHz, slowest producible", k96MHz, 0x01000000, false, 92, 65217, 25},
                      DivisorCase{"BRG HCLK/2, 115200", k96MHz, 0x01000001, false, 115200, 26, 3},
                      DivisorCase{"HSI after reset, 115200", kHsiReset, 0x01000000, false, 115200, 4, 22},
                      DivisorCase{"HSE without PLL, 115200", kHseDirect, 0x01000000, false, 115200, 8, 44},
                      DivisorCase{"crystal missing, stage on HSI", kNoCrystal, 0x01000000, false, 115200, 4, 22},
                      DivisorCase{"CPU_C3 divides by 4", k96Div4, 0x01000000, false, 115200, 13, 1},
                      DivisorCase{"LSI, 2400", kLsi, 0x01000000, false, 2400, 1, 3},
                      // UART2: divider in bits 8..15, enable in bit 25; HCLK/4 = 24 MHz.
                      DivisorCase{"UART2, BRG HCLK/4, 9600", k96MHz, 0x02000200, true, 9600, 156, 16}));

// No divisor is expected here, since a refused set-up must not write at all.
struct RefusedCase {
  const char* what;
  Clocks clocks;
  uint32_t uart_clock;
  bool uart2;
  uint32_t baud;
};
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.what; }

class UartRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(UartRefused, ReturnsErrorAndLeavesEverythingAlone) {
  const RefusedCase& c = GetParam();
  RecordingPort port;
  SetClocks(port, c.clocks, c.uart_clock);
  const uint32_t base = c.uart2 ? kUart2 : kUart1;
  // A running UART at 9600 8N1: a refused set-up must leave it running as it was.
  port.Preset(base + kIBRD, 625);
  // These presets stay out of the log, so the final check sees only what UART_Init itself writes.
  port.Preset(base + kLCR_H, 0x60);
  port.Preset(base + kCR, 0x0301);
  // 7E2 with FIFOs on differs from the running 8N1 line.
  const UART_InitTypeDef init = UartLine(c.baud, UART_WordLength7b, UART_StopBits2, UART_Parity_Even, UART_FIFO_ON);
  EXPECT_EQ(UART_Init(c.uart2 ? MDR_UART2 : MDR_UART1, &init), ERROR) << c.what;
  // Covers every address, the clock controller included, and catches even a write that would store
  // the value already there.
  EXPECT_TRUE(port.Writes().empty()) << c.what << ": " << port.Writes().size() << " writes";
}

// The limits sit next to accepted rates: 92 baud gives 65217.4 and passes, 91 gives 65934 and
// exceeds 16 bits; 6000000 gives exactly 1, 7000000 gives 0.86.
INSTANTIATE_TEST_SUITE_P(
    Cases, UartRefused,
    ::testing::Values(RefusedCase{"UART clock disabled", k96MHz, 0x00000000, false, 115200},
                      RefusedCase{"only UART1's clock on, UART2 asked", k96MHz, 0x01000000, true, 9600},
                      RefusedCase{"divider field beyond HCLK/128", k96MHz, 0x01000008, false, 115200},
                      RefusedCase{"faster than clock / 16", k96MHz, 0x01000000, false, 7000000},
                      RefusedCase{"divisor above 65535", k96MHz, 0x01000000, false, 91},
                      RefusedCase{"baud rate 0", k96MHz, 0x01000000, false, 0},
                      RefusedCase{"115200 from the 40 kHz LSI", kLsi, 0x01000000, false, 115200}));

TEST(Uart, ReprogramsOnlyWhileDisabledAndLatchesWithLineControl) {
  RecordingPort port;
  SetClocks(port, k96MHz, 0x01000000);
  port.Preset(kUart1 + kCR, 0x0301);  // running
  const UART_InitTypeDef init = UartLine(115200, UART_WordLength8b, UART_StopBits1, UART_Parity_No, UART_FIFO_OFF);
  ASSERT_EQ(UART_Init(MDR_UART1, &init), SUCCESS);
  const std::vector<Access> w = port.WritesIn(kUart1, kBlockSize);
  // front() on an empty vector is undefined, so the test must stop here if nothing was written.
  ASSERT_FALSE(w.empty());
  // The first write switches the UART off; the divisor goes in before LCR_H, whose write latches it.
  EXPECT_EQ(w.front().addr, kUart1 + kCR);
  EXPECT_EQ(w.front().value & UART_CR_UARTEN, 0u);
  // FirstWrite gives positions in the whole log, not in w; only their relative order matters
  // below.
  const int ibrd = port.FirstWrite(kUart1 + kIBRD), fbrd = port.FirstWrite(kUart1 + kFBRD);
  const int lcr = port.FirstWrite(kUart1 + kLCR_H);
  // FirstWrite answers -1 for a register never written, which would let the order checks below
  // pass without a divisor write.
  ASSERT_GE(ibrd, 0);
  ASSERT_GE(fbrd, 0);
  EXPECT_GT(lcr, ibrd);
  EXPECT_GT(lcr, fbrd);
  EXPECT_EQ(port.Value(kUart1 + kCR) & UART_CR_UARTEN, 0u);
  UART_Cmd(MDR_UART1, ENABLE);
  EXPECT_EQ(port.Value(kUart1 + kCR), 0x0301u);
  UART_Cmd(MDR_UART1, DISABLE);
  EXPECT_EQ(port.Value(kUart1 + kCR), 0x0300u);
}

// UART_CLOCK is shared: UART1's divider is in bits 0..7 with its enable in bit 24, UART2's in bits
// 8..15 with bit 25. Each call must therefore keep the other fields.
TEST(Uart, BrgInitSetsItsOwnDividerAndEnableOnly) {
  RecordingPort port;
  // TIMER4's divider 3 and enable, UART2's divider 5 and enable.
  port.Preset(kUartClock, 0x06030500);
  UART_BRGInit(MDR_UART1, UART_HCLKdiv1);
  EXPECT_EQ(port.Value(kUartClock), 0x07030500u);
  // The divider code is the power of two: 7 stands for HCLK/128 and replaces the 5, while bit 25
  // was already set.
  UART_BRGInit(MDR_UART2, UART_HCLKdiv128);
  EXPECT_EQ(port.Value(kUartClock), 0x07030700u);
  UART_BRGInit(MDR_UART1, UART_HCLKdiv8);
  EXPECT_EQ(port.Value(kUartClock), 0x07030703u);
}

TEST(Uart, InterruptsUseTheMaskedStatusAndClearRegister) {
  RecordingPort port;
  UART_ITConfig(MDR_UART1, UART_IT_RX | UART_IT_TX, ENABLE);
  EXPECT_EQ(port.Value(kUart1 + kIMSC), 0x30u);
  UART_ITConfig(MDR_UART1, UART_IT_TX, DISABLE);
  EXPECT_EQ(port.Value(kUart1 + kIMSC), 0x10u);
  // Raw: receive and transmit pending; masked: receive only.
  port.Hold(kUart1 + kRIS, 0x30);
  // With raw and masked status different, a library that read RIS would report transmit as SET.
  port.Hold(kUart1 + kMIS, 0x10);
  EXPECT_EQ(UART_GetITStatus(MDR_UART1, UART_IT_RX), SET);
  EXPECT_EQ(UART_GetITStatus(MDR_UART1, UART_IT_TX), RESET);
  // Drops the two IMSC writes made above, so that the count below covers the clear alone.
  port.ClearLog();
  UART_ClearITPendingBit(MDR_UART1, UART_IT_RX);
  ASSERT_EQ(port.Writes().size(), 1u);
  EXPECT_EQ(port.Writes()[0].addr, kUart1 + kICR);
  EXPECT_EQ(port.Writes()[0].value, 0x10u);
}

// Unset registers read as 0, so each one checked for zero starts out nonzero; otherwise the test
// would pass without any write.
TEST(Uart, DeInitLeavesTheUartOffWithNothingPending) {
  RecordingPort port;
  port.Preset(kUart1 + kCR, 0x0301);
  port.Preset(kUart1 + kIMSC, 0x30);
  port.Preset(kUart1 + kIBRD, 52);
  port.Preset(kUart1 + kLCR_H, 0x60);
  UART_DeInit(MDR_UART1);
  EXPECT_EQ(port.Value(kUart1 + kCR) & UART_CR_UARTEN, 0u);
  EXPECT_EQ(port.Value(kUart1 + kIMSC), 0u);
  // Compares the whole list of writes: exactly one, with all eleven interrupt bits set.
  EXPECT_EQ(port.ValuesWrittenTo(kUart1 + kICR), std::vector<uint32_t>{0x7FF});
  EXPECT_EQ(port.Value(kUart1 + kIBRD), 0u);
  EXPECT_EQ(port.Value(kUart1 + kLCR_H), 0u);
}

}  // namespace
