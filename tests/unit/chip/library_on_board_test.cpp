// The chip library's register programming as the board's models and the far
// ends see it: the frame format on UART1's line and the characters its
// receiver hands back, the Ethernet controller held in reset and released
// through the ETH_G_CFG pair, the ARINC 429 line drivers and line receivers,
// an SSP exchange, the NAND chip behind the external bus.
#include <gtest/gtest.h>

#include <vector>

#include "board.h"
#include "chip_host.h"
#include "chip_lib.h"
#include "line_setups.h"
#include "models/arinc429_line.h"
#include "models/eth_mac.h"
#include "models/nand_flash.h"

void chip_HostBind(ChipHostPort*);

namespace {

using board::Micros;
using board::Millis;
using board::SerialChar;
using board::SimTime;

// A fresh board whose bus takes the library's register accesses directly.
// Every access costs four CPU cycles, so the library's bounded polls see time pass.
class LibraryOnBoard : public ChipHostPort {
 public:
  LibraryOnBoard() {
    chip_HostBind(this);
    CoreClock();
  }
  ~LibraryOnBoard() { chip_HostBind(nullptr); }
  LibraryOnBoard(const LibraryOnBoard&) = delete;
  LibraryOnBoard& operator=(const LibraryOnBoard&) = delete;

  board::Board b;
  void Run(SimTime span) { b.GetClock().AdvanceTo(b.GetClock().Now() + span); }
  SimTime Now() { return b.GetClock().Now(); }
  unsigned Errors() { return b.Log().Count(board::AccessIssue::FirmwareError); }

  uint32_t Read(uint32_t addr, unsigned size) override {
    Charge();
    return b.GetBus().Read(addr, size);
  }
  void Write(uint32_t addr, uint32_t value, unsigned size) override {
    Charge();
    b.GetBus().Write(addr, value, size);
  }
  void TickRead(const volatile uint32_t*) override { Charge(); }
  void Nop() override { Charge(); }
  void SetPrimask(bool masked) override { primask_ = masked; }
  bool Primask() const override { return primask_; }
  void WaitForInterrupt() override { Charge(); }

 private:
  // 96 MHz from the 16 MHz crystal through the PLL, every clock gate on, as the programs start.
  void CoreClock() {
    RST_CLK_HSEconfig(RST_CLK_HSE_ON);
    EXPECT_EQ(RST_CLK_HSEstatus(), SUCCESS);
    RST_CLK_CPU_PLLconfig(RST_CLK_CPU_PLLsrcHSEdiv1, RST_CLK_CPU_PLLmul6);
    RST_CLK_CPU_PLLcmd(ENABLE);
    EXPECT_EQ(RST_CLK_CPU_PLLstatus(), SUCCESS);
    RST_CLK_PCLKcmd(RST_CLK_PCLK_EEPROM, ENABLE);
    EEPROM_SetLatency(EEPROM_Latency_4);
    RST_CLK_CPU_PLLuse(ENABLE);
    RST_CLK_CPUclkPrescaler(RST_CLK_CPUclkDIV1);
    RST_CLK_CPUclkSelection(RST_CLK_CPUclkCPU_C3);
    MDR_RST_CLK->PER_CLOCK = 0xFFFFFFFF;
    EXPECT_EQ(b.GetRstClk().HclkHz(), 96'000'000u);
  }
  void Charge() { Run(4 * board::kTicksPerSecond / b.GetRstClk().HclkHz()); }
  bool primask_ = false;
};

void PinsTo(MDR_PORT_TypeDef* port, uint32_t pins, PORT_OE_TypeDef oe, PORT_FUNC_TypeDef func) {
  PORT_InitTypeDef p;
  PORT_StructInit(&p);
  p.PORT_Pin = pins;
  p.PORT_OE = oe;
  p.PORT_FUNC = func;
  p.PORT_MODE = PORT_MODE_DIGITAL;
  p.PORT_SPEED = PORT_SPEED_MAXFAST;
  PORT_Init(port, &p);
}

// --- UART1: the line settings UART_Init programs, as the far end reads them.

struct Heard {
  SimTime at;
  SerialChar c;
};

// UART1 on PC3/PC4 at the given line settings, the far end at `peer_format`.
struct Uart1 {
  LibraryOnBoard lib;
  std::vector<Heard> heard;
  Uart1(uint32_t baud, uint16_t word, uint16_t stop, uint16_t parity, uint16_t fifo, const char* peer_format) {
    lib.b.Uart1Peer().SetLine(baud, *board::ParseSerialFormat(peer_format));
    lib.b.Uart1Peer().OnReceive([this](const SerialChar& c) { heard.push_back({lib.Now(), c}); });
    PinsTo(MDR_PORTC, PORT_Pin_3, PORT_OE_OUT, PORT_FUNC_MAIN);
    PinsTo(MDR_PORTC, PORT_Pin_4, PORT_OE_IN, PORT_FUNC_MAIN);
    UART_BRGInit(MDR_UART1, UART_HCLKdiv1);
    UART_InitTypeDef init = chiptest::UartLine(baud, word, stop, parity, fifo);
    ok = UART_Init(MDR_UART1, &init) == SUCCESS;
    UART_Cmd(MDR_UART1, ENABLE);
  }
  bool ok = false;
  // Sends the bytes back to back, each as soon as the transmitter takes it.
  void Send(std::initializer_list<uint16_t> data) {
    for (uint16_t d : data) {
      for (int i = 0; i < 100000 && UART_GetFlagStatus(MDR_UART1, UART_FLAG_TXFF) == SET; i++) {
      }
      UART_SendData(MDR_UART1, d);
    }
  }
};

struct FormatCase {
  const char* what;
  uint32_t baud;
  uint16_t word, stop, parity, fifo;
  const char* format;  // the far end's setting that matches
};
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.what; }

class UartLibraryFormat : public ::testing::TestWithParam<FormatCase> {};

// The far end at the matching setting reads both characters clean, one whole
// frame apart (within half a bit): data bits, parity and stop bits are the ones asked for.
TEST_P(UartLibraryFormat, FarEndAtTheSameSettingReadsCleanFramesOfTheRightLength) {
  const FormatCase& c = GetParam();
  Uart1 u(c.baud, c.word, c.stop, c.parity, c.fifo, c.format);
  ASSERT_TRUE(u.ok) << c.what;
  // 0x15 has three ones in its low 5, 6, 7 and 8 bits, 0x0A two: each parity sense shows on one of them.
  u.Send({0x15, 0x0A});
  // Without FIFOs the second character fills the one holding register; with them there is room for more.
  EXPECT_EQ(UART_GetFlagStatus(MDR_UART1, UART_FLAG_TXFF), c.fifo == UART_FIFO_ON ? RESET : SET) << c.what;
  const board::SerialFormat f = *board::ParseSerialFormat(c.format);
  const board::BitPeriod bit = board::BitPeriod::FromBaud(c.baud);
  u.lib.Run(bit.HalfBits(2 * 3 * f.FrameBits()));
  ASSERT_EQ(u.heard.size(), 2u) << c.what;
  EXPECT_EQ(u.heard[0].c, (SerialChar{0x15})) << c.what;
  EXPECT_EQ(u.heard[1].c, (SerialChar{0x0A})) << c.what;
  const SimTime apart = u.heard[1].at - u.heard[0].at, frame = bit.HalfBits(2 * f.FrameBits());
  EXPECT_NEAR(static_cast<double>(apart), static_cast<double>(frame), static_cast<double>(bit.HalfBits(1)))
      << c.what << ": the characters are not one " << f.FrameBits() << "-bit frame apart";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UartLibraryFormat,
    ::testing::Values(
        FormatCase{"115200 8N1", 115200, UART_WordLength8b, UART_StopBits1, UART_Parity_No, UART_FIFO_OFF, "8N1"},
        FormatCase{"9600 5N1", 9600, UART_WordLength5b, UART_StopBits1, UART_Parity_No, UART_FIFO_OFF, "5N1"},
        FormatCase{"57600 6O1", 57600, UART_WordLength6b, UART_StopBits1, UART_Parity_Odd, UART_FIFO_OFF, "6O1"},
        FormatCase{"19200 7E2", 19200, UART_WordLength7b, UART_StopBits2, UART_Parity_Even, UART_FIFO_OFF, "7E2"},
        FormatCase{"38400 8, parity bit 1", 38400, UART_WordLength8b, UART_StopBits1, UART_Parity_1, UART_FIFO_OFF,
                   "8M1"},
        FormatCase{"115200 8, parity bit 0, FIFOs", 115200, UART_WordLength8b, UART_StopBits1, UART_Parity_0,
                   UART_FIFO_ON, "8S1"}));

// UART_SendData sends only the character; UART_ReceiveData gives the
// character with the receiver's error bits; the flags follow the line.
TEST(UartLibrary, DataAndFlagsAsTheLineMakesThem) {
  Uart1 u(115200, UART_WordLength8b, UART_StopBits1, UART_Parity_Even, UART_FIFO_OFF, "8E1");
  ASSERT_TRUE(u.ok);
  EXPECT_EQ(UART_GetFlagStatus(MDR_UART1, UART_FLAG_TXFE), SET);
  EXPECT_EQ(UART_GetFlagStatus(MDR_UART1, UART_FLAG_RXFE), SET);
  u.Send({0x1A5});
  EXPECT_EQ(UART_GetFlagStatus(MDR_UART1, UART_FLAG_BUSY), SET) << "the frame is on the line";
  u.lib.Run(Micros(200));
  ASSERT_EQ(u.heard.size(), 1u);
  EXPECT_EQ(u.heard[0].c, (SerialChar{0xA5}));
  EXPECT_EQ(UART_GetFlagStatus(MDR_UART1, UART_FLAG_BUSY), RESET);

  u.lib.b.Uart1Peer().Send("A");
  u.lib.Run(Micros(200));
  EXPECT_EQ(UART_GetFlagStatus(MDR_UART1, UART_FLAG_RXFE), RESET);
  EXPECT_EQ(UART_ReceiveData(MDR_UART1), 0x41u);
  EXPECT_EQ(UART_GetFlagStatus(MDR_UART1, UART_FLAG_RXFE), SET);
  // The far end at odd parity: the character comes with its parity error bit.
  u.lib.b.Uart1Peer().SetLine(115200, *board::ParseSerialFormat("8O1"));
  u.lib.b.Uart1Peer().Send("A");
  u.lib.Run(Micros(200));
  EXPECT_EQ(UART_ReceiveData(MDR_UART1), 0x41u | UART_DR_PE);
  EXPECT_EQ(u.lib.Errors(), 0u);
}

// --- Ethernet: the ETH_G_CFG pair, low half ETH_G_CFGl, high half ETH_G_CFGh with the resets.

struct Ethernet {
  LibraryOnBoard lib;
  board::EthPhy& phy = lib.b.Get<board::EthPhy>();
  board::EthMac& mac = lib.b.Get<board::EthMac>();
  std::vector<board::EthFrame> wire;
  Ethernet() {
    phy.OnTransmit([this](const board::EthFrame& f) { wire.push_back(f); });
    RST_CLK_HSE2config(RST_CLK_HSE2_ON);
    EXPECT_EQ(RST_CLK_HSE2status(), SUCCESS);
    MDR_RST_CLK->ETH_CLOCK = RST_CLK_ETH_CLOCK_ETH_CLK_EN | RST_CLK_ETH_CLOCK_PHY_CLK_EN |
                             (3u << RST_CLK_ETH_CLOCK_PHY_CLK_SEL_Pos);
    MDR_ETHERNET1->PHY_Control = (28u << ETH_PHY_CONTROL_PHYADD_Pos) | (1u << ETH_PHY_CONTROL_MODE_Pos) |
                                 ETH_PHY_CONTROL_nRST;
    lib.Run(Millis(5));
    EXPECT_TRUE(MDR_ETHERNET1->PHY_Status & ETH_PHY_STATUS_READY);
    MDR_ETHERNET1->ETH_Dilimiter = 0x1000;
    MDR_ETHERNET1->ETH_R_CFG = ETH_R_CFG_EN | ETH_R_CFG_BCA_EN;  // broadcast frames only
    MDR_ETHERNET1->ETH_X_CFG = ETH_X_CFG_EN | ETH_X_CFG_PAD_EN;
  }
  unsigned Waiting() { return (MDR_ETHERNET1->ETH_STAT & ETH_STAT_R_COUNT_Msk) >> ETH_STAT_R_COUNT_Pos; }
  // One 60-byte record queued in the transmit ring.
  void Queue() {
    MDR_ETH_BUF[0x1000 / 4] = 60;
    for (uint32_t i = 1; i <= 15; i++) MDR_ETH_BUF[0x1000 / 4 + i] = 0xFFFFFFFF;
    MDR_ETHERNET1->ETH_X_Tail = 0x1000 + 4 + 60 + 4;
  }
  void FromWire() {
    phy.FromWire(board::EthFrame(60, 0xFF));
    lib.Run(Millis(1));
  }
};

// Written as one word, 0x00030080 holds both sides in reset (the driver's
// ethernet_MACReset): a frame from the wire is not stored, a queued one is
// not sent. Clearing the resets in the high half lets both go.
TEST(EthLibrary, GeneralConfigPairHoldsBothSidesInResetUntilItsHighHalfReleasesThem) {
  Ethernet e;
  ETH_G_CFG(MDR_ETHERNET1) = 0x00030080;
  e.Queue();
  e.FromWire();
  EXPECT_TRUE(e.wire.empty()) << "the transmitter sent while held in reset";
  EXPECT_EQ(e.Waiting(), 0u) << "the receiver stored a frame while held in reset";
  EXPECT_EQ(e.mac.Received(), 0u);

  MDR_ETHERNET1->ETH_G_CFGh &= ~(ETH_G_CFGh_XRST | ETH_G_CFGh_RRST);
  e.lib.Run(Millis(1));
  ASSERT_EQ(e.wire.size(), 1u) << "the queued frame leaves once the transmitter is released";
  EXPECT_EQ(e.wire[0], board::EthFrame(60, 0xFF));
  e.FromWire();
  EXPECT_EQ(e.Waiting(), 1u);
  // The halves are two registers: the high half holds the receiver again,
  // and a write of the low half does not let it go.
  MDR_ETHERNET1->ETH_G_CFGh = ETH_G_CFGh_RRST;
  MDR_ETHERNET1->ETH_G_CFGl = 0x0080;
  e.FromWire();
  EXPECT_EQ(e.Waiting(), 0u) << "the receiver's reset empties it and holds it";
  EXPECT_EQ(e.mac.Received(), 1u);
  EXPECT_EQ(e.lib.Errors(), 0u);
}

// Only the receiver held: frames from the wire wait outside, while the
// transmitter goes on sending.
TEST(EthLibrary, ReceiverResetAloneLeavesTheTransmitterRunning) {
  Ethernet e;
  ETH_G_CFG(MDR_ETHERNET1) = (uint32_t)ETH_G_CFGh_RRST << 16 | 0x80u;
  e.Queue();
  e.FromWire();
  EXPECT_EQ(e.wire.size(), 1u);
  EXPECT_EQ(e.Waiting(), 0u);
}

// --- ARINC 429: the loop program's set-up, and which lines CONTROL4 and CONTROL9 open.

struct Arinc {
  LibraryOnBoard lib;
  board::Arinc429Connector& conn3 = lib.b.Get<board::Arinc429Connector>("arinc3");
  board::Arinc429Connector& conn4 = lib.b.Get<board::Arinc429Connector>("arinc4");
  std::vector<board::Arinc429Word> line3, line4;
  // As arincloop sets up transmit and receive channels 3 and 4 (line outputs
  // PF7-PF10, inputs PB4-PB7), with the given line driver and receiver words.
  Arinc(uint32_t control4, uint32_t control9) {
    conn3.OnTransmit([this](const board::Arinc429Word& w) { line3.push_back(w); });
    conn4.OnTransmit([this](const board::Arinc429Word& w) { line4.push_back(w); });
    PinsTo(MDR_PORTF, PORT_Pin_7 | PORT_Pin_8 | PORT_Pin_9 | PORT_Pin_10, PORT_OE_OUT, PORT_FUNC_OVERRID);
    PinsTo(MDR_PORTB, PORT_Pin_4 | PORT_Pin_5 | PORT_Pin_6 | PORT_Pin_7, PORT_OE_IN, PORT_FUNC_ALTER);
    ARINC429T_DeInit();
    ARINC429T_BRG_Init(80);
    ARINC429T_InitChannelTypeDef tx{};
    tx.ARINC429T_ODD = ARINC429T_ODD_ADD_TO_ODD;
    tx.ARINC429T_EN_PAR = ENABLE;
    tx.ARINC429T_CLK = ARINC429T_CLK_100_KHz;
    tx.ARINC429T_DIV = 0;
    for (uint32_t ch : {ARINC429T_CHANNEL3, ARINC429T_CHANNEL4}) {
      ARINC429T_ChannelInit(ch, &tx);
      ARINC429T_ChannelCmd(ch, ENABLE);
    }
    MDR_ARINC429T->CONTROL4 = control4;
    ARINC429R_DeInit();
    ARINC429R_BRG_Init(80);
    ARINC429R_InitChannelTypeDef rx{};
    rx.ARINC429R_CLK = ARINC429R_CLK_100_KHz;
    rx.ARINC429R_DIV = 0;
    for (uint32_t ch : {ARINC429R_CHANNEL3, ARINC429R_CHANNEL4}) {
      ARINC429R_ChannelInit(ch, &rx);
      ARINC429R_ChannelCmd(ch, ENABLE);
    }
    MDR_ARINC429R->CONTROL9 = control9;
  }
  bool Ready(uint32_t ch) { return ARINC429R_GetFlagStatus(ch, ARINC429R_FLAG_DR) == SET; }
};

// The loop program's set-up: both lines at 100 kHz with odd parity, and a
// word through each loop-back plug back in on the receive channel of its number.
TEST(ArincLibrary, LoopProgramSetUpSendsAt100kHzWithOddParityAndTakesTheWordsBack) {
  Arinc a(12, 12);
  a.conn3.SetLoopback(true);
  a.conn4.SetLoopback(true);
  ARINC429T_SendData(ARINC429T_CHANNEL3, 0x000000F0);
  ARINC429T_SendData(ARINC429T_CHANNEL4, 0x000000F1);
  a.lib.Run(Micros(400));
  ASSERT_EQ(a.line3.size(), 1u);
  ASSERT_EQ(a.line4.size(), 1u);
  EXPECT_EQ(a.line3[0].bits, 0x800000F0u) << "four ones: the parity bit makes them odd";
  EXPECT_EQ(a.line4[0].bits, 0x000000F1u) << "five ones: already odd";
  EXPECT_EQ(a.line3[0].bit_ticks, 10 * board::kTicksPerUs) << "100 kHz";
  EXPECT_EQ(a.line4[0].bit_ticks, 10 * board::kTicksPerUs) << "100 kHz";
  ASSERT_TRUE(a.Ready(ARINC429R_CHANNEL3));
  ASSERT_TRUE(a.Ready(ARINC429R_CHANNEL4));
  EXPECT_EQ(ARINC429R_ReceiveDataDirect(ARINC429R_CHANNEL3), 0x800000F0u);
  EXPECT_EQ(ARINC429R_ReceiveDataDirect(ARINC429R_CHANNEL4), 0x000000F1u);
  EXPECT_FALSE(a.Ready(ARINC429R_CHANNEL3));
  EXPECT_EQ(ARINC429R_GetFlagStatus(ARINC429R_CHANNEL3, ARINC429R_FLAG_ERR), RESET);
  EXPECT_EQ(a.lib.Errors(), 0u);
}

// Channel 3's FIFO holds eight words besides the one on the line; the flags
// are each channel's own, and EMP waits for the last word to leave the line.
TEST(ArincLibrary, TransmitFifoFlagsArePerChannel) {
  Arinc a(12, 12);
  for (uint32_t i = 0; i < 8; i++) ARINC429T_SendData(ARINC429T_CHANNEL3, i);
  EXPECT_EQ(ARINC429T_GetFlagStatus(ARINC429T_CHANNEL3, ARINC429T_FLAG_FF), RESET) << "one on the line, seven wait";
  ARINC429T_SendData(ARINC429T_CHANNEL3, 8);
  EXPECT_EQ(ARINC429T_GetFlagStatus(ARINC429T_CHANNEL3, ARINC429T_FLAG_FF), SET);
  EXPECT_EQ(ARINC429T_GetFlagStatus(ARINC429T_CHANNEL3, ARINC429T_FLAG_EMP), RESET);
  EXPECT_EQ(ARINC429T_GetFlagStatus(ARINC429T_CHANNEL4, ARINC429T_FLAG_FF), RESET);
  EXPECT_EQ(ARINC429T_GetFlagStatus(ARINC429T_CHANNEL4, ARINC429T_FLAG_EMP), SET);
  const SimTime bit = Micros(10);
  a.lib.Run((8 * 36 + 16) * bit);  // words start 36 bits apart: the ninth is half sent
  EXPECT_EQ(a.line3.size(), 8u);
  EXPECT_EQ(ARINC429T_GetFlagStatus(ARINC429T_CHANNEL3, ARINC429T_FLAG_FF), RESET);
  EXPECT_EQ(ARINC429T_GetFlagStatus(ARINC429T_CHANNEL3, ARINC429T_FLAG_EMP), RESET) << "the last word is on the line";
  a.lib.Run(30 * bit);  // its last 16 bits and the gap after it
  EXPECT_EQ(a.line3.size(), 9u);
  EXPECT_EQ(ARINC429T_GetFlagStatus(ARINC429T_CHANNEL3, ARINC429T_FLAG_EMP), SET);
  EXPECT_EQ(a.lib.Errors(), 0u);
}

struct LineCase {
  uint32_t control;
  bool ch3, ch4;  // whose line carries / is heard
};
void PrintTo(const LineCase& c, std::ostream* os) { *os << "0x" << std::hex << c.control; }
const LineCase kLineCases[] = {{12, true, true}, {4, true, false}, {8, false, true}, {3, false, false}, {0, false, false}};

class ArincLineDrivers : public ::testing::TestWithParam<LineCase> {};

// Bit n-1 of CONTROL4 puts transmit channel n on its pins; the board's connectors carry channels 3 and 4.
TEST_P(ArincLineDrivers, Control4PutsTheChannelsOfItsBitsOnTheirLines) {
  const LineCase& c = GetParam();
  Arinc a(c.control, 12);
  ARINC429T_SendData(ARINC429T_CHANNEL3, 0x3);
  ARINC429T_SendData(ARINC429T_CHANNEL4, 0x4);
  a.lib.Run(Micros(400));
  EXPECT_EQ(a.line3.size(), c.ch3 ? 1u : 0u);
  EXPECT_EQ(a.line4.size(), c.ch4 ? 1u : 0u);
}
INSTANTIATE_TEST_SUITE_P(Cases, ArincLineDrivers, ::testing::ValuesIn(kLineCases));

class ArincLineReceivers : public ::testing::TestWithParam<LineCase> {};

// Bit n-1 of CONTROL9 lets receive channel n take what a tester sends on its line.
TEST_P(ArincLineReceivers, Control9LetsTheChannelsOfItsBitsHearTheirLines) {
  const LineCase& c = GetParam();
  Arinc a(12, c.control);
  a.conn3.Send(0x13);
  a.conn4.Send(0x14);
  a.lib.Run(Micros(400));
  EXPECT_EQ(a.Ready(ARINC429R_CHANNEL3), c.ch3);
  EXPECT_EQ(a.Ready(ARINC429R_CHANNEL4), c.ch4);
  if (c.ch3) {
    EXPECT_EQ(ARINC429R_ReceiveDataDirect(ARINC429R_CHANNEL3), 0x13u);
  }
  if (c.ch4) {
    EXPECT_EQ(ARINC429R_ReceiveDataDirect(ARINC429R_CHANNEL4), 0x14u);
  }
}
INSTANTIATE_TEST_SUITE_P(Cases, ArincLineReceivers, ::testing::ValuesIn(kLineCases));

// --- SSP1: an exchange through the data register and the status flags.

// SSP1 at the SPI bus's set-up, with the given extra CR1 bits.
void StartSsp1(uint16_t cr1_extra) {
  SSP_BRGInit(MDR_SSP1, SSP_HCLKdiv1);
  SSP_InitTypeDef s = chiptest::SpiBusSsp(cr1_extra);
  SSP_Init(MDR_SSP1, &s);
  SSP_Cmd(MDR_SSP1, ENABLE);
}

// In loop-back the byte sent comes back: busy for one frame (8 bits at
// 96 MHz / (2 x 33)), then in the receive FIFO; the flags follow.
TEST(SspLibrary, ExchangeGoesThroughTheDataRegisterAndTheFlagsFollowTheFrame) {
  LibraryOnBoard lib;
  StartSsp1(SSP_HardwareFlowControl_LBM);
  EXPECT_EQ(SSP_GetFlagStatus(MDR_SSP1, SSP_FLAG_TFE), SET);
  EXPECT_EQ(SSP_GetFlagStatus(MDR_SSP1, SSP_FLAG_RNE), RESET);
  SSP_SendData(MDR_SSP1, 0x13C);  // a 9-bit value: the 8-bit frame carries 0x3C
  EXPECT_EQ(SSP_GetFlagStatus(MDR_SSP1, SSP_FLAG_BSY), SET);
  EXPECT_EQ(SSP_GetFlagStatus(MDR_SSP1, SSP_FLAG_TNF), SET) << "room for more";
  lib.Run(8 * 66 * board::kTicksPerSecond / 96'000'000 - Micros(1));
  EXPECT_EQ(SSP_GetFlagStatus(MDR_SSP1, SSP_FLAG_RNE), RESET) << "the frame is not over";
  lib.Run(Micros(2));
  EXPECT_EQ(SSP_GetFlagStatus(MDR_SSP1, SSP_FLAG_BSY), RESET);
  ASSERT_EQ(SSP_GetFlagStatus(MDR_SSP1, SSP_FLAG_RNE), SET);
  EXPECT_EQ(SSP_ReceiveData(MDR_SSP1), 0x3Cu);
  EXPECT_EQ(SSP_GetFlagStatus(MDR_SSP1, SSP_FLAG_RNE), RESET);
  EXPECT_EQ(lib.Errors(), 0u);
}

// --- External bus: the NAND chip through the window EBC_Init opens.

// In NAND mode the chip answers its ID through the window, and
// EBC_GetBusyStatus follows its R/B line through an erase; EBC_DeInit closes the window.
TEST(EbcLibrary, NandModeOpensTheWindowToTheChipAndItsReadyLine) {
  LibraryOnBoard lib;
  EBC_InitTypeDef init;
  EBC_StructInit(&init);
  init.EBC_Mode = EBC_MODE_NAND;
  EBC_Init(&init);
  EXPECT_EQ(EBC_GetBusyStatus(), SET) << "ready";
  MDR_NAND_BYTE(0x77200480u) = 0x00;  // read ID: 0x90, one address cycle
  const board::NandFlash::Id& id = board::NandFlash::kDefaultId;
  EXPECT_EQ(MDR_NAND_BYTE(0x77080000u), id[0]);
  EXPECT_EQ(MDR_NAND_BYTE(0x77080000u), id[1]);
  // Block erase: 0x60, two address cycles, 0xD0.
  MDR_NAND_BYTE(0x77568300u) = 0x00;
  MDR_NAND_BYTE(0x77568300u) = 0x00;
  EXPECT_EQ(EBC_GetBusyStatus(), RESET) << "busy while the block is erased";
  lib.Run(board::NandFlash::kEraseTime);
  EXPECT_EQ(EBC_GetBusyStatus(), SET) << "ready again";
  EXPECT_EQ(lib.Errors(), 0u);
  EBC_DeInit();
  EXPECT_EQ(MDR_NAND_BYTE(0x77080000u), 0u);
  EXPECT_EQ(lib.Errors(), 1u) << "the window is closed once the bus is off";
}

}  // namespace
