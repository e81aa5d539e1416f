// boardsim's Ethernet side: bad --eth values and scenario lines refused with
// one line naming the value and the fix; the pcap capture as tools read it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "boardsim/eth_front.h"
#include "boardsim/options.h"
#include "boardsim/scenario.h"
#include "boardsim/session.h"

namespace {

// The problem is the complete error text, compared for equality, so any change of wording has to
// be made here as well.
struct BadCase {
  std::vector<std::string> args;
  const char* problem;
};

class EthOptions : public ::testing::TestWithParam<BadCase> {};

TEST_P(EthOptions, RefusedWithTheReason) {
  board::Options o;
  std::string error;
  EXPECT_FALSE(board::ParseOptions(GetParam().args, o, error));
  EXPECT_EQ(error, GetParam().problem);
}

// The length limit is 15, and "a-very-long-name0" has 17 characters. The tap:tap1 case needs both
// options in one call, because each is valid alone. Tests are named by index, as GoogleTest allows
// only letters, digits and underscores in names; a case put in the middle renumbers those after
// it.
INSTANTIATE_TEST_SUITE_P(
    Cases, EthOptions,
    ::testing::Values(
        BadCase{{"--eth", "tun0"}, "unknown Ethernet front-end \"tun0\" for --eth; accepted: none, tap:IFNAME or pcap:DIR"},
        BadCase{{"--eth", "tap:"},
                "bad interface name \"\" in --eth tap:; expected 1 to 15 letters, digits, '_', '-' or '.' (e.g. tap:tap0)"},
        BadCase{{"--eth", "tap:a-very-long-name0"},
                "bad interface name \"a-very-long-name0\" in --eth tap:a-very-long-name0; expected 1 to 15 letters, "
                "digits, '_', '-' or '.' (e.g. tap:tap0)"},
        BadCase{{"--eth", "tap:tap0", "--eth", "tap:tap1"},
                "--eth tap:tap1: the board has one Ethernet port, already on tap:tap0"},
        BadCase{{"--eth", "pcap:"}, "unknown Ethernet front-end \"pcap:\" for --eth; accepted: none, tap:IFNAME or pcap:DIR"},
        BadCase{{"--eth"}, "--eth needs none, tap:IFNAME or pcap:DIR"}),
    [](const auto& info) { return std::to_string(info.index); });

std::unique_ptr<board::Session> NewSession() {
  board::SessionOptions options;
  options.program_dir = BOARD_BIN_DIR;
  std::string error;
  auto s = board::Session::Create(options, error);
  EXPECT_TRUE(s) << error;
  return s;
}

// Each pair is a scenario line and the error expected after the place "s:1: ".
class EthLines : public ::testing::TestWithParam<std::pair<const char*, const char*>> {};

// Only Parse is called, so these values are refused before any simulated time has passed.
TEST_P(EthLines, RefusedWithTheReason) {
  auto session = NewSession();
  board::ScenarioRunner runner(*session);
  std::string error;
  EXPECT_FALSE(runner.Parse(GetParam().first, "s", error));
  EXPECT_EQ(error, std::string("s:1: ") + GetParam().second);
}

// The second frame holds two 6-byte addresses and nothing else: 12 bytes, two short of the 14 that
// include the type field. The payload 1473 and the address part 256 each lie one above the largest
// value accepted.
INSTANTIATE_TEST_SUITE_P(
    Cases, EthLines,
    ::testing::Values(
        std::pair{"eth-frame \"0102zz\"",
                  "eth-frame needs hex digit pairs (spaces or colons may separate bytes), not \"0102zz\""},
        std::pair{"eth-frame \"ffffffffffff 020000000001\"",
                  "eth-frame of 12 bytes; a frame has at least 14 (the Ethernet header)"},
        std::pair{"eth-ping 169.254.254", "bad IPv4 address \"169.254.254\"; expected four numbers 0-255 as 169.254.254.172"},
        std::pair{"eth-arp 169.254.254.256", "bad IPv4 address \"169.254.254.256\"; expected four numbers 0-255 as 169.254.254.172"},
        std::pair{"eth-station 02:00:00:00:00 169.254.254.2",
                  "bad MAC address \"02:00:00:00:00\"; expected six hex pairs as 02:00:00:00:00:01"},
        std::pair{"eth-ping 169.254.254.172 1473", "bad payload size \"1473\"; expected 0 to 1472 bytes"},
        std::pair{"expect-eth pong", "unknown frame kind \"pong\"; accepted: arp-reply, echo-reply, arp-request, nothing"},
        std::pair{"link sideways", "expected up or down, not \"sideways\""}),
    [](const auto& info) { return std::to_string(info.index); });

// A capture of a scenario's ARP exchange: the pcap header, then each frame
// both ways with its simulated time.
TEST(EthPcap, HoldsBothDirectionsWithSimulatedTimes) {
  // The process id keeps parallel runs apart. Removing the folder first clears anything left under
  // a reused id, and it means that neither this folder nor "cap" inside it exists when the
  // front-end starts.
  const auto dir = std::filesystem::temp_directory_path() / ("eth_pcap_" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  auto session = NewSession();
  board::Options o;
  o.eth_pcap = (dir / "cap").string();
  std::string error;
  auto front = board::EthFront::Start(o, *session, error);
  ASSERT_TRUE(front) << error;
  board::ScenarioRunner runner(*session);
  ASSERT_TRUE(runner.Parse("wait 6s\neth-arp 169.254.254.172\nexpect-eth arp-reply\n", "s", error)) << error;
  ASSERT_TRUE(runner.Run(error)) << error;
  // The front-end is destroyed before the file is opened, so the capture is complete when its size
  // is checked.
  front.reset();
  std::ifstream in(dir / "cap" / "ethernet.pcap", std::ios::binary);
  const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), {});
  // Puts four bytes together lowest first, whatever the byte order of the host. It does no bounds
  // check, so the size assertion below has to come before its first use.
  auto u32 = [&](size_t at) { return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24; };
  // A 24-byte file header, then two records of a 16-byte header and a 60-byte frame: 176 bytes,
  // with the records at 24 and 100. An ARP packet fills 42 bytes and is padded to 60, the shortest
  // Ethernet frame without its checksum.
  ASSERT_EQ(b.size(), 24u + 2 * (16 + 60));
  EXPECT_EQ(u32(0), 0xA1B2C3D4u);
  EXPECT_EQ(u32(20), 1u);  // Ethernet
  // A record starts with seconds, microseconds and the captured length, at offsets 0, 4 and 8. For
  // the first record that is 24, 28 and 32.
  EXPECT_EQ(u32(24), 6u);  // the request at 6 s
  EXPECT_EQ(u32(32), 60u);
  // The first frame starts at 24 + 16 = 40. Its destination address takes bytes 0 to 5, its source
  // 6 to 11, and the type starts at 12, where ARP has 08 06.
  EXPECT_EQ(b[24 + 16 + 12], 0x08);
  EXPECT_EQ(b[24 + 16 + 0], 0xFF);                      // to the broadcast address
  EXPECT_EQ(b[24 + 16 + 60 + 16 + 6], 0x34);            // the reply, from the board
  // These are the microsecond fields of the two records, at 104 and 28. They order the frames as
  // long as both fall within the same second.
  EXPECT_GE(u32(24 + 16 + 60 + 4), u32(28));            // no earlier than the request
  std::filesystem::remove_all(dir);
}

// The kernel does not let even root create folders under /proc, so the refusal does not depend on
// who runs the test.
TEST(EthPcap, UnwritableFolderIsRefused) {
  auto session = NewSession();
  board::Options o;
  o.eth_pcap = "/proc/no-such-folder";
  std::string error;
  EXPECT_FALSE(board::EthFront::Start(o, *session, error));
  // The system's own reason stands between this beginning and the advice checked next, and its
  // wording is left open.
  EXPECT_EQ(error.rfind("cannot make the capture folder /proc/no-such-folder for --eth pcap:/proc/no-such-folder: ", 0), 0u)
      << error;
  EXPECT_NE(error.find("; give a folder you can write"), std::string::npos);
}

}  // namespace
