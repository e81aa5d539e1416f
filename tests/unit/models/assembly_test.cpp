// The board's assembly: nets, bus mapping by policy, register tables and the
// part registry with the state folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "board.h"
#include "core/registers.h"

namespace {

using board::AccessIssue;
using board::Board;
using board::Net;

// --- Nets ---------------------------------------------------------------

struct WiredAndCase {
  // True means the driver pulls the net low, false that it lets go; an open-drain driver has no
  // way to drive high.
  bool a_low, b_low;
  bool level;
};

TEST(Net, TwoOpenDrainDriversAndAPullUpMakeAWiredAnd) {
  const WiredAndCase cases[] = {{false, false, true}, {true, false, false}, {false, true, false}, {true, true, false}};
  for (const WiredAndCase& c : cases) {
    // The second argument fits the pull-up. The net is built anew for each row, so no driver or
    // listener of the row before still counts.
    Net net("I2C_SDA", true);
    const Net::DriverId a = net.AddDriver("chip"), b = net.AddDriver("sensor");
    std::vector<bool> seen;
    // Adding a listener or letting go of an idle net must not call it: the row in which nobody
    // pulls expects an empty list.
    net.OnChange([&seen](bool level) { seen.push_back(level); });
    net.Drive(a, c.a_low);
    net.Drive(b, c.b_low);
    EXPECT_EQ(net.Level(), c.level) << "a low " << c.a_low << ", b low " << c.b_low;
    // Releasing both brings the pull-up back, whoever pulled.
    net.Drive(a, false);
    net.Drive(b, false);
    EXPECT_TRUE(net.Level());
    // With both pulling, the first Drive brings false and the second changes nothing; the first
    // release changes nothing and the last brings true. The list is therefore {false, true}, the
    // same as for one driver.
    const std::vector<bool> expect_seen = c.level ? std::vector<bool>{} : std::vector<bool>{false, true};
    EXPECT_EQ(seen, expect_seen) << "one change each way, none while a second driver joins or leaves";
  }
}

TEST(Net, ALowDriverWinsOverAHighOneAndAFloatingNetReadsLow) {
  Net net("X", false);
  const Net::DriverId push = net.AddDriver("push-pull"), od = net.AddDriver("open drain");
  // Driven tells "nobody drives" apart from "driven low" by being empty, while Level has to settle
  // on a value and gives low without a pull-up.
  EXPECT_FALSE(net.Driven().has_value());
  EXPECT_FALSE(net.Level()) << "no pull-up, nobody driving";
  // Set takes the level to drive, so true is high, whereas true in Drive means pull low. Mixing
  // them up inverts the net.
  net.Set(push, true);
  EXPECT_TRUE(net.Level());
  net.Drive(od, true);
  EXPECT_FALSE(net.Level());
  EXPECT_EQ(net.PullingLow(), std::vector<std::string>{"open drain"});
}

// Works the assembled board through its bus as firmware would, so the clock gates and width rules
// apply to these accesses as well, and looks at the result through net probes.
class BoardNets : public ::testing::Test {
 protected:
  static constexpr uint32_t kRstClk = 0x40020000, kPortE = 0x400C8000;
  enum : uint32_t { kRxtx = 0x00, kOe = 0x04, kAnalog = 0x0C, kPd = 0x14, kPwr = 0x18 };
  void W(uint32_t addr, uint32_t v) { b.GetBus().Write(addr, v, 4); }
  uint32_t R(uint32_t addr) { return b.GetBus().Read(addr, 4); }
  void SetUp() override {
    // Switches the peripheral clocks on in PER_CLOCK first, since the bus refuses accesses to a
    // block whose clock is off.
    W(kRstClk + 0x1C, 0xFFFFFFFF);
    // With the socket empty no plugged device can pull the PS/2 lines, which leaves the chip pin
    // and the driver a test adds itself.
    b.PlugPs2(board::Ps2Plug::kNone);
  }
  Board b;
};

TEST_F(BoardNets, ThePs2ClockIsAWiredAndOfTheChipPinAndTheSocket) {
  constexpr uint32_t kPin5 = 1u << 5;
  W(kPortE + kAnalog, 0xFFFF);  // digital
  EXPECT_EQ(b.ProbeLevel("PS2_CLK"), true) << "the board's pull-up holds the idle line high";
  EXPECT_EQ(R(kPortE + kRxtx) & kPin5, kPin5);
  // The firmware pulls PE5 low as a push-pull output: the socket sees it.
  W(kPortE + kPwr, 3u << 10);
  // The output latch has not been written and holds 0, so enabling the output is enough to pull
  // the net low.
  W(kPortE + kOe, kPin5);
  EXPECT_EQ(b.ProbeLevel("PS2_CLK"), false);
  EXPECT_EQ(b.ProbeLevel("PE5"), false);
  // Open drain with the latch high lets go; then something in the socket pulls low.
  W(kPortE + kPd, kPin5);
  // Has to follow the switch to open drain: in push-pull mode a latch of 1 would drive the net
  // high instead of letting it go.
  W(kPortE + kRxtx, kPin5);
  EXPECT_EQ(b.ProbeLevel("PS2_CLK"), true);
  Net& clk = *b.FindNet("PS2_CLK");
  const Net::DriverId plug = clk.AddDriver("plug");
  clk.Drive(plug, true);
  // The latch still holds 1 and the output is still enabled, so a 0 here can come only from the
  // net, which the plug is pulling down.
  EXPECT_EQ(R(kPortE + kRxtx) & kPin5, 0u) << "the pin reads the net";
  EXPECT_EQ(b.ProbeLevel("PE5"), false);
  clk.Drive(plug, false);
  EXPECT_EQ(R(kPortE + kRxtx) & kPin5, kPin5);
}

// Pin names are exact: PG1 names no port of this board, PA16 lies past pin 15, PA01 has a leading
// zero and pe5 is in lower case. LED3 is refused because it is neither a pin nor a net.
TEST_F(BoardNets, ProbesNameAPinOrANetAndNothingElse) {
  for (const char* good : {"PA0", "PF15", "PS2_DATA"}) EXPECT_TRUE(b.ProbeLevel(good).has_value()) << good;
  for (const char* bad : {"PG1", "PA16", "PA01", "P", "pe5", "LED3"}) EXPECT_FALSE(b.ProbeLevel(bad).has_value()) << bad;
}

// --- Bus policy -------------------------------------------------------------

// A block that answers every access it is given and counts them.
class Echo : public board::Device {
 public:
  std::string Name() const override { return "ECHO"; }
  // Cuts the pattern to the access width: size 2 gives the mask (1 << 16) - 1 and so 0xA5A5. Size
  // 4 is handled apart because shifting a 32-bit value by 32 is undefined.
  uint32_t Read(uint32_t offset, unsigned size) override {
    reads++;
    return 0xA5A5A5A5u & (size == 4 ? ~0u : (1u << (8 * size)) - 1);
  }
  void Write(uint32_t offset, uint32_t value, unsigned size) override { writes++; }
  void Reset() override {}
  // These tell whether the bus passed an access on. Reset leaves them alone, so they run from
  // construction.
  int reads = 0, writes = 0;
};

TEST(BusPolicy, ASixteenBitRegionRefusesAWordAccessOnceAndTheBlockNeverSeesIt) {
  board::AccessLog log;
  board::Bus bus(log);
  Echo eth;
  // 16-bit registers; a 32-bit pair at 0x10 (like a configuration word split in two halves).
  bus.Map(0x30000000, 0x1000, eth, board::MapPolicy{board::kW16, {{0x10, 4, board::kW16 | board::kW32}}, {}});
  // A refused read gives 0, a value Echo does not return, so the result alone shows who answered.
  EXPECT_EQ(bus.Read(0x30000004, 4), 0u);
  bus.Write(0x30000004, 0x1234, 4);
  EXPECT_EQ(eth.reads + eth.writes, 0) << "the bus answered for the block";
  // Messages has one entry per distinct text, while Count adds up occurrences. Checking both shows
  // that the read and the write were each reported, and once.
  const auto& msgs = log.Messages(AccessIssue::FirmwareError);
  ASSERT_EQ(log.Count(AccessIssue::FirmwareError), 2u) << "one report per access";
  EXPECT_EQ(msgs.count("32-bit read of ECHO at offset 0x00000004 (it takes 16-bit accesses)"), 1u);
  EXPECT_EQ(msgs.count("32-bit write to ECHO at offset 0x00000004 (it takes 16-bit accesses)"), 1u);
  // What the region does take reaches the block.
  EXPECT_EQ(bus.Read(0x30000004, 2), 0xA5A5u);
  // The exception in the policy covers four bytes from offset 0x10 and takes both widths, so the
  // pair can be read as one word here or by its upper half at 0x12. Outside it the 16-bit rule
  // stands.
  EXPECT_EQ(bus.Read(0x30000010, 4), 0xA5A5A5A5u) << "the pair takes a word";
  EXPECT_EQ(bus.Read(0x30000012, 2), 0xA5A5u);
  EXPECT_EQ(bus.Read(0x30000001, 1), 0u) << "no byte accesses";
  // The half-word at 0x04, the word at 0x10 and the half-word at 0x12. The byte read added the
  // third error instead.
  EXPECT_EQ(eth.reads, 3);
  EXPECT_EQ(log.Count(AccessIssue::FirmwareError), 3u);
}

TEST(BusPolicy, ARegionEnabledByAnotherModelAnswersOnlyWhileItsConditionHolds) {
  board::AccessLog log;
  board::Bus bus(log);
  Echo nand;
  // The condition captures this by reference and the bus asks it at the time of an access, so
  // flipping it opens or closes the region without mapping it again.
  bool nand_mode = false;
  bus.Map(0x60000000, 0x1000, nand,
          board::MapPolicy{board::kW8, {}, board::Enable::When([&] { return nand_mode; }, "the external bus in NAND mode")});
  EXPECT_EQ(bus.Read(0x60000000, 1), 0u);
  bus.Write(0x60000000, 0x90, 1);
  EXPECT_EQ(nand.reads + nand.writes, 0);
  EXPECT_EQ(log.Messages(AccessIssue::FirmwareError)
                .count("write to ECHO while not enabled (needs: the external bus in NAND mode)"),
            1u);
  nand_mode = true;
  EXPECT_EQ(bus.Read(0x60000000, 1), 0xA5u);
  bus.Write(0x60000000, 0x90, 1);
  EXPECT_EQ(nand.reads + nand.writes, 2);
  nand_mode = false;
  EXPECT_EQ(bus.Read(0x60000000, 1), 0u);
  EXPECT_EQ(nand.reads, 1);
  // Two refusals before the mode came on and one after it went off; the two accesses in between
  // add none.
  EXPECT_EQ(log.Count(AccessIssue::FirmwareError), 3u);
}

TEST(BusPolicy, ABlockClockedByABitOfAnotherClockRegister) {
  Board b;
  Echo& eth = b.Make<Echo>();
  // ClockBit follows this variable, not the value it had at mapping time, so setting bit 24 below
  // takes effect at the next read. The variable must live as long as the region is accessed.
  uint32_t eth_clock = 0;
  // Beside the Ethernet controller of the assembled board.
  b.Map(0x31000000, 0x1000, eth,
        board::MapPolicy{board::kW16, {}, board::Enable::ClockBit(eth_clock, "ETH_CLOCK", 24)});
  EXPECT_EQ(b.GetBus().Read(0x31000000, 2), 0u);
  EXPECT_EQ(b.Log().Messages(AccessIssue::FirmwareError).count("read of ECHO while its clock (ETH_CLOCK bit 24) is off"), 1u);
  eth_clock = 1u << 24;
  EXPECT_EQ(b.GetBus().Read(0x31000000, 2), 0xA5A5u);
}

TEST(BusPolicy, AGatedWindowWithAConditionNamesWhicheverIsMissing) {
  Board b;
  Echo& nand = b.Make<Echo>();
  bool nand_mode = false;
  b.Map(0x60000000, 0x1000, nand,
        board::MapPolicy{board::kW8, {},
                         board::Enable::PerClockAnd(30, board::Enable::When([&] { return nand_mode; }, "NAND mode"))});
  // Bound before the first access, so the checks below depend on it showing entries that are
  // logged later.
  const auto& msgs = b.Log().Messages(AccessIssue::FirmwareError);
  // One requirement is missing at a time: here the mode holds and the clock is off, further down
  // it is the other way round. That ties each message to its own cause.
  nand_mode = true;
  EXPECT_EQ(b.GetBus().Read(0x60000000, 1), 0u);
  EXPECT_EQ(msgs.count("read of ECHO while its clock (PER_CLOCK bit 30) is off"), 1u);
  b.GetBus().Write(0x40020000 + 0x1C, 1u << 30, 4);  // PER_CLOCK
  nand_mode = false;
  EXPECT_EQ(b.GetBus().Read(0x60000000, 1), 0u);
  EXPECT_EQ(msgs.count("read of ECHO while not enabled (needs: NAND mode)"), 1u);
  nand_mode = true;
  EXPECT_EQ(b.GetBus().Read(0x60000000, 1), 0xA5u);
  EXPECT_EQ(nand.reads, 1);
}

// The bus remembers the route of each address it was asked for; what it
// remembered must never stand in for the board as it is at the next access.
TEST(BusPolicy, AnAddressMappedAfterItWasReadAnswersFromThenOn) {
  board::AccessLog log;
  board::Bus bus(log);
  Echo first, later;
  bool on = true;  // a condition the bus asks of the region itself
  bus.Map(0x40000000, 0x100, first, board::MapPolicy{board::kW32, {}, board::Enable::When([&] { return on; }, "on")});
  EXPECT_EQ(bus.Read(0x40000000, 4), 0xA5A5A5A5u);
  // Asked while nothing is mapped here, which gives the bus a miss to remember. The Map further
  // down has to override it.
  EXPECT_EQ(bus.Read(0x40010000, 4), 0u);
  EXPECT_EQ(log.Messages(AccessIssue::FirmwareError).count("read of unmapped address 0x40010000"), 1u);
  // Enough regions mapped after it that the table of regions moves.
  std::vector<Echo> more(32);
  for (size_t i = 0; i < more.size(); i++) bus.Map(0x50000000 + 0x1000 * static_cast<uint32_t>(i), 0x100, more[i]);
  bus.Map(0x40010000, 0x100, later);
  EXPECT_EQ(bus.Read(0x40010000, 4), 0xA5A5A5A5u);
  bus.Write(0x40000000, 1, 4);
  EXPECT_EQ(later.reads, 1);
  EXPECT_EQ(first.reads + first.writes, 2) << "the first block still answers its own addresses";
  EXPECT_EQ(log.Count(AccessIssue::FirmwareError), 1u);
}

// A gate that closes after an access went through refuses the next one, whatever closes it.
struct ClosingGateCase {
  // Also picks the gate in the test body and becomes part of the test's name, so it must consist
  // of letters, digits and underscores.
  const char* what;
  const char* refused;  // the firmware error of the second read
};

class ClosingGate : public ::testing::TestWithParam<ClosingGateCase> {};

TEST_P(ClosingGate, TheSecondReadIsRefusedAndLoggedAsBefore) {
  Board b;
  Echo& echo = b.Make<Echo>();
  uint32_t clock_reg = 1u << 24;
  bool holds = true;
  const std::string what = GetParam().what;
  auto& bus = b.GetBus();
  constexpr uint32_t kPerClock = 0x40020000 + 0x1C;
  // Builds the one gate under test; a name other than per_clock or clock_bit falls through to the
  // condition.
  board::RegionEnable enable = what == "per_clock"  ? board::Enable::PerClock(30)
                               : what == "clock_bit" ? board::Enable::ClockBit(clock_reg, "ETH_CLOCK", 24)
                                                     : board::Enable::When([&] { return holds; }, "NAND mode");
  b.Map(0x61000000, 0x1000, echo, board::MapPolicy{board::kW16, {}, enable});
  bus.Write(kPerClock, 1u << 30, 4);
  // Goes through with the gate open, so that the bus has a working route to remember for the
  // address read again below.
  EXPECT_EQ(bus.Read(0x61000002, 2), 0xA5A5u);
  // Closes the three gates together, whichever the case uses. The region's policy knows just one
  // of them, so the single error expected below still names that one.
  bus.Write(kPerClock, 0, 4);
  clock_reg = 0;
  holds = false;
  EXPECT_EQ(bus.Read(0x61000002, 2), 0u);
  EXPECT_EQ(echo.reads, 1);
  const auto& msgs = b.Log().Messages(AccessIssue::FirmwareError);
  EXPECT_EQ(msgs.count(GetParam().refused), 1u);
  EXPECT_EQ(b.Log().Count(AccessIssue::FirmwareError), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    BusPolicy, ClosingGate,
    ::testing::Values(ClosingGateCase{"per_clock", "read of ECHO while its clock (PER_CLOCK bit 30) is off"},
                      ClosingGateCase{"clock_bit", "read of ECHO while its clock (ETH_CLOCK bit 24) is off"},
                      ClosingGateCase{"condition", "read of ECHO while not enabled (needs: NAND mode)"}),
    [](const auto& info) { return std::string(info.param.what); });

// Each access the bus does not pass on, as the firmware's error log names it.
struct RefusalCase {
  uint32_t addr;
  unsigned size;
  bool write;
  const char* logged;
};

class BusRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(BusRefusal, IsLoggedOnceAndTheBlockNeverSeesIt) {
  board::AccessLog log;
  board::Bus bus(log);
  Echo echo;
  // Stays false, so the region at 0x41000000 refuses even an aligned access of the right width.
  bool on = false;
  bus.Map(0x40000000, 0x100, echo, board::MapPolicy{board::kW16 | board::kW32});
  bus.Map(0x41000000, 0x100, echo, board::MapPolicy{board::kW32, {}, board::Enable::When([&] { return on; }, "on")});
  const RefusalCase& c = GetParam();
  for (int pass = 0; pass < 2; pass++) {  // the second time from the remembered route
    if (c.write)
      bus.Write(c.addr, 0x12, c.size);
    else
      EXPECT_EQ(bus.Read(c.addr, c.size), 0u);
  }
  EXPECT_EQ(echo.reads + echo.writes, 0);
  // Both passes produce the same text and so share one entry, while the count below reaches 2: a
  // refusal from the remembered route must be logged like the first.
  EXPECT_EQ(log.Messages(AccessIssue::FirmwareError).count(c.logged), 1u);
  EXPECT_EQ(log.Count(AccessIssue::FirmwareError), 2u);
}

// Address 0x40000102 lies just past the 0x100 mapped bytes. Offset 6 is no multiple of 4 and
// offset 3 none of 2, so those fail on alignment; the byte write is aligned and fails on width;
// the last is well formed and fails on its condition.
INSTANTIATE_TEST_SUITE_P(
    BusPolicy, BusRefusal,
    ::testing::Values(RefusalCase{0x40000102, 2, false, "read of unmapped address 0x40000102"},
                      RefusalCase{0x40000006, 4, true, "unaligned 4-byte access at 0x40000006"},
                      RefusalCase{0x40000003, 2, false, "unaligned 2-byte access at 0x40000003"},
                      RefusalCase{0x40000004, 1, true, "8-bit write to ECHO at offset 0x00000004 (it takes 16/32-bit accesses)"},
                      RefusalCase{0x41000008, 4, true, "write to ECHO while not enabled (needs: on)"}));

TEST(BusPolicy, WatchingABlockTracesItsNextAccessAndNoLongerOnceLetGo) {
  Board b;
  Echo& echo = b.Make<Echo>();
  b.Map(0x62000000, 0x100, echo);
  std::vector<std::string> lines;
  b.Trace().SetSink([&](const std::string& line) { lines.push_back(line); });
  auto& bus = b.GetBus();
  EXPECT_EQ(bus.Read(0x62000008, 1), 0xA5u);
  // The address has been read before, so the watch must also catch accesses whose route is already
  // known. The reads before and after it have to leave no line.
  bus.Watch(echo, true);
  EXPECT_EQ(bus.Read(0x62000008, 1), 0xA5u);
  bus.Watch(echo, false);
  EXPECT_EQ(bus.Read(0x62000008, 1), 0xA5u);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("ECHO: read +0x08 -> 0xA5 (0x62000008)"), std::string::npos) << lines[0];
}

// --- Register tables --------------------------------------------------------

using board::RegAccess;
// The columns are offset, name, reset value, mask of writable bits, access kind and, for CTRL,
// reserved bits that may be written without an error. In FRAMES the bits outside the mask keep
// their value when the register is written back.
constexpr board::RegSpec kRegs[] = {
    {0x00, "CTRL", 0x0000'0010, 0x0000'00FF, RegAccess::kRW, 0x8000'0000},
    {0x04, "STATUS", 0x0000'0003, 0x0000'0000, RegAccess::kRO},
    {0x08, "IFR", 0x0000'0000, 0x0000'000F, RegAccess::kW1C},
    {0x0C, "RESULT", 0x0000'0000, 0x0000'0000, RegAccess::kClearOnRead},
    {0x10, "FRAMES", 0x0000'0000, 0x0000'00FF, RegAccess::kWriteBack},
    {0x14, "KEY", 0x0000'0000, 0xFFFF'FFFF, RegAccess::kWO},
};

struct RegCase {
  const char* what;
  // raw_before is stored past the access rules, then write goes through them, and expect_read is
  // what a normal read gives afterwards.
  uint32_t offset, raw_before, write, expect_read;
  // Covers the write and the read together: at the reserved offset each is an error, hence 2.
  unsigned errors;
};

TEST(RegisterFile, AccessKindsMasksAndWhatCountsAsAFirmwareError) {
  // Writing 0x100 to CTRL changes bit 8, which is outside the mask 0xFF: one error, yet the
  // writable bits still take their 0. Clearing flags leaves 0x0F & ~0x05 = 0x0A. FRAMES keeps
  // 0xFF00 and takes 0x12, giving 0xFF12.
  const RegCase cases[] = {
      {"writable bits take the value", 0x00, 0x10, 0x5A, 0x5A, 0},
      {"a read-only bit changed", 0x00, 0x10, 0x100, 0x00, 1},
      {"a tolerated reserved bit", 0x00, 0x10, 0x8000'0001, 0x01, 0},
      {"a read-only register written, even with what it holds", 0x04, 0x03, 0x03, 0x03, 1},
      {"write 1 to clear", 0x08, 0x0F, 0x05, 0x0A, 0},
      {"write 1 to a bit that is not a flag", 0x08, 0x0F, 0x10, 0x0F, 1},
      {"written back with its other bits changed", 0x10, 0xFF00, 0x12, 0xFF12, 0},
      {"a write-only register reads 0", 0x14, 0x00, 0x1234, 0x00, 0},
      {"nothing at a reserved offset", 0x40, 0x00, 0x01, 0x00, 2},
  };
  for (const RegCase& c : cases) {
    board::AccessLog log;
    board::RegisterFile regs("BLOCK", kRegs, log);
    // Raw needs an existing register, so the preset is skipped for offset 0x40, which is not in
    // the table.
    if (regs.Find(c.offset)) regs.Raw(c.offset) = c.raw_before;
    regs.Write(c.offset, c.write);
    EXPECT_EQ(regs.Read(c.offset), c.expect_read) << c.what;
    EXPECT_EQ(log.Count(AccessIssue::FirmwareError), c.errors) << c.what;
  }
}

TEST(RegisterFile, AResultClearsOnReadAndResetRestoresTheTable) {
  board::AccessLog log;
  board::RegisterFile regs("ADC", kRegs, log);
  // Places a result as the hardware would, without going through a firmware write. The first read
  // returns it and clears it, so the second gives 0.
  regs.Raw(0x0C) = 0x0ABC;
  EXPECT_EQ(regs.Read(0x0C), 0x0ABCu);
  EXPECT_EQ(regs.Read(0x0C), 0u);
  regs.Write(0x00, 0x77);
  // Must undo the 0x77 in CTRL and bring back the reset column: 0x10 there and 0x03 in STATUS.
  regs.Reset();
  EXPECT_EQ(regs.Read(0x00), 0x10u);
  EXPECT_EQ(regs.Read(0x04), 0x03u);
  EXPECT_EQ(log.Count(AccessIssue::FirmwareError), 0u);
  EXPECT_EQ(std::string(regs.Find(0x10)->name), "FRAMES");
}

// --- Parts and the state folder -----------------------------------------------

// A non-volatile memory: binary contents in its own file, kept without power.
class TestMemory : public board::Part {
 public:
  std::string PartName() const override { return "test memory"; }
  std::string StateFileName() const override { return "test-memory.bin"; }
  // Checks the size before touching cells, so a refused load leaves the contents as they were. The
  // text in error is this part's share of the message; the board adds the file and the advice
  // around it.
  bool LoadState(const std::string& bytes, std::string& error) override {
    if (bytes.size() != 8) {
      error = "expected 8 bytes, found " + std::to_string(bytes.size());
      return false;
    }
    cells = bytes;
    return true;
  }
  std::string SaveState() const override { return cells; }
  // Leaves cells alone, which is what makes the part non-volatile; the power-cycle test compares
  // them afterwards.
  void PowerOff(board::SimTime) override { powered = false; }
  void PowerOn() override { powered = true; }
  void ChipReset() override { resets++; }
  // A fresh part holds eight 0xFF bytes, matching the size LoadState accepts. The damaged-file
  // test expects to find just these after the refused load.
  std::string cells = std::string(8, '\xFF');
  bool powered = true;
  int resets = 0;
};

class StateFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep runs in parallel out of each other's folder.
    dir_ = std::filesystem::temp_directory_path() /
           ("assembly-test-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an interrupted run may have left under the same name. The folder is not created
    // here, so a test that wants a file in it beforehand makes it itself.
    std::filesystem::remove_all(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  board::StateDir Open() {
    std::string error;
    auto d = board::StateDir::Open(dir_, error);
    EXPECT_TRUE(d) << error;
    return *d;
  }
  // Reads in binary mode so that line-end bytes come back unchanged. A missing file gives an empty
  // string, which the comparisons with real contents would catch.
  std::string FileBytes(const std::string& name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::filesystem::path dir_;
};

TEST_F(StateFolder, BinaryStateSurvivesAPowerCycleAndARestartWithTheSameFolder) {
  // The explicit length is needed because the first byte is 0 and would otherwise end the string.
  // The line-end bytes and 0x1A are there because text-mode file handling could alter them.
  const std::string contents("\x00\x01\xFE\xFF\r\n\x1A\x80", 8);
  {
    // Confined to its own scope, so this board is gone before the second one loads and the
    // contents can reach that one only through the folder.
    Board b;
    TestMemory& mem = b.Make<TestMemory>();
    mem.cells = contents;
    b.PowerCycle(board::Seconds(5));
    EXPECT_TRUE(mem.powered);
    EXPECT_EQ(mem.resets, 1) << "the power-on reset reaches every part";
    EXPECT_EQ(mem.cells, contents);
    std::string error;
    ASSERT_TRUE(b.SaveState(Open(), error)) << error;
  }
  EXPECT_EQ(FileBytes("test-memory.bin"), contents);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "backup-domain.txt")) << "every non-volatile part keeps its file";
  EXPECT_FALSE(std::filesystem::exists(dir_ / "test-memory.bin.new")) << "nothing left aside";
  Board again;
  TestMemory& mem = again.Make<TestMemory>();
  std::string error;
  ASSERT_TRUE(again.LoadState(Open(), error)) << error;
  EXPECT_EQ(mem.cells, contents);
}

TEST_F(StateFolder, ADamagedFileStopsTheLoadNamesTheFileAndIsLeftAsItIs) {
  std::filesystem::create_directories(dir_);
  // The temporary stream closes at the end of the statement, so the five bytes are in the file
  // before the load looks at it.
  std::ofstream(dir_ / "test-memory.bin", std::ios::binary) << "short";
  Board b;
  TestMemory& mem = b.Make<TestMemory>();
  std::string error;
  EXPECT_FALSE(b.LoadState(Open(), error));
  // The path comes first, then the text from LoadState with the size found, then the advice with
  // the part's own name.
  EXPECT_EQ(error, (dir_ / "test-memory.bin").string() +
                       ": expected 8 bytes, found 5; fix or delete the file to start with a fresh test memory");
  EXPECT_EQ(mem.cells, std::string(8, '\xFF'));
  EXPECT_EQ(FileBytes("test-memory.bin"), "short");
}

TEST(PartRegistry, TwoPartsCannotShareAStateFile) {
  Board b;
  b.Make<TestMemory>();
  // Both parts would return test-memory.bin from StateFileName and overwrite each other's state,
  // so the clash is refused as soon as the second is made, not at the first save.
  EXPECT_THROW(b.Make<TestMemory>(), std::logic_error);
}

TEST(PartRegistry, PartsAreFoundByTypeAndByName) {
  Board b;
  EXPECT_EQ(&b.Get<board::Port>("PORTC"), &b.GetPort('C'));
  // Find answers a missing part with a null pointer, so a caller can test for it; Get returns a
  // reference and is for parts known to be there.
  EXPECT_EQ(b.Find<board::Timer>("TIMER9"), nullptr);
  EXPECT_EQ(b.Find<TestMemory>(), nullptr);
  TestMemory& mem = b.Make<TestMemory>();
  EXPECT_EQ(b.Find<TestMemory>(), &mem);
  // Asks for the base type, so the name alone has to pick the part out of those on the board.
  EXPECT_EQ(&b.Get<board::Part>("test memory"), static_cast<board::Part*>(&mem));
}

}  // namespace

namespace {

// A fault taken back while the part runs: the part recovers as a real one
// would once the cause is gone, without a reset.
struct Recovery {
  const char* fault;
  uint32_t control_addr, control_value;  // switches the stage on
  // A mask, not a bit number: it is compared with the status after masking. For lse the status
  // register is the control register itself.
  uint32_t status_addr, ready_bit;
  // Taken from the models' own constants, so the test follows if a start-up time is changed there.
  board::SimTime start_time;  // from the fault's end to ready
};

TEST(FaultOff, AStageSwitchedOnStartsOnceItsFaultIsTakenBack) {
  constexpr uint32_t kRstClk = 0x40020000, kBkp = 0x400D8000;
  const Recovery cases[] = {
      {"hse", kRstClk + 0x08, 1u, kRstClk, 1u << 2, board::RstClk::kHseStartup},
      {"hse2", kRstClk + 0x08, 4u, kRstClk, 1u << 3, board::RstClk::kHseStartup},
      {"pll", kRstClk + 0x04, 4u | (5u << 8), kRstClk, 1u << 1, board::RstClk::kPllLock},
      {"lse", kBkp + 0x3C, 1u, kBkp + 0x3C, 1u << 13, board::Bkp::kLseStartup},
  };
  for (const Recovery& c : cases) {
    Board b;
    auto& bus = b.GetBus();
    // The fault is set before the stage is switched on, so the stage cannot become ready first.
    b.SetFault(*board::FaultSet::Find(c.fault), true);
    bus.Write(kRstClk + 0x1C, 0xFFFFFFFF, 4);
    bus.Write(c.control_addr, c.control_value, 4);
    // Waits while the fault holds. The later checks count from these 2 seconds, which shows that
    // the start-up time begins when the fault ends and not when the stage was switched on.
    b.GetClock().AdvanceTo(board::Seconds(2));
    EXPECT_EQ(bus.Read(c.status_addr, 4) & c.ready_bit, 0u) << c.fault << " never starts while faulty";
    b.SetFault(*board::FaultSet::Find(c.fault), false);
    // One tick short of the start-up time, so that this check and the next pin the moment of
    // readiness to a single tick.
    b.GetClock().AdvanceTo(board::Seconds(2) + c.start_time - 1);
    EXPECT_EQ(bus.Read(c.status_addr, 4) & c.ready_bit, 0u) << c.fault << " takes its start-up time";
    b.GetClock().AdvanceTo(board::Seconds(2) + c.start_time);
    EXPECT_EQ(bus.Read(c.status_addr, 4) & c.ready_bit, c.ready_bit) << c.fault << " ready";
    EXPECT_EQ(b.Log().Count(AccessIssue::FirmwareError), 0u) << c.fault;
  }
}

TEST(FaultOff, AHangingRtcWriteLetsGoAndTheNextWriteLands) {
  constexpr uint32_t kBkpCs = 0x400D8050, kBkpCnt = 0x400D8040, kWec = 1u << 6;
  Board b;
  auto& bus = b.GetBus();
  bus.Write(0x40020000 + 0x1C, 0xFFFFFFFF, 4);
  b.SetFault(board::Fault::kRtcWrite, true);
  // With the fault on, this write stays pending: kWec is still set a second later.
  bus.Write(kBkpCnt, 100, 4);
  b.GetClock().AdvanceTo(board::Seconds(1));
  EXPECT_EQ(bus.Read(kBkpCs, 4) & kWec, kWec) << "the write hangs";
  b.SetFault(board::Fault::kRtcWrite, false);
  // Time has not moved since the fault was taken back, so the busy flag must drop at once and not
  // at some later clock event.
  EXPECT_EQ(bus.Read(kBkpCs, 4) & kWec, 0u);
  bus.Write(kBkpCnt, 200, 4);  // another value than the hung write's, so that this one shows
  // Gives the new write time to complete; the flag and the count are checked after it.
  b.GetClock().AdvanceTo(board::Seconds(2));
  EXPECT_EQ(bus.Read(kBkpCs, 4) & kWec, 0u);
  EXPECT_EQ(bus.Read(kBkpCnt, 4), 200u) << "the RTC is not running, so the count stays as written";
}

}  // namespace
