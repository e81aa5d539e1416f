// Decimal conversion and the Internet checksum of the common routines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "misc.h"

namespace {

// One call of uint2text. `written` counts digits and not the width of the field: 0 in a field of 3
// gives "..0" and 1.
struct Uint2TextCase {
  uint32_t val;
  unsigned max_cnt;
  const char* expected;  // buffer after the call, '.' = untouched
  unsigned written;
};

class Uint2Text : public ::testing::TestWithParam<Uint2TextCase> {};

TEST_P(Uint2Text, WritesRightAlignedDigitsOnly) {
  const Uint2TextCase c = GetParam();
  // Twelve bytes cover the widest field in the table. The dots show which bytes the call left
  // alone.
  std::string buf(12, '.');
  const unsigned n = uint2text(c.val, reinterpret_cast<uint8_t*>(buf.data()), c.max_cnt);
  EXPECT_EQ(n, c.written);
  // The expected text is filled up with dots to all 12 bytes, so a write behind the field fails
  // too: for 12345 in 3 places the buffer must be "345" and nine dots.
  EXPECT_EQ(buf, std::string(c.expected) + std::string(12 - std::string(c.expected).size(), '.'));
}

// A number too long for its field keeps its low digits (12345 in 3 places is 345), and a field of
// 0 writes nothing. 4294967295 is the largest 32-bit value and needs ten digits.
INSTANTIATE_TEST_SUITE_P(Cases, Uint2Text,
                         ::testing::Values(Uint2TextCase{0, 3, "..0", 1}, Uint2TextCase{12345, 3, "345", 3},
                                           Uint2TextCase{7, 4, "...7", 1}, Uint2TextCase{42, 0, "", 0},
                                           Uint2TextCase{4294967295u, 10, "4294967295", 10},
                                           Uint2TextCase{4294967295u, 12, "..4294967295", 10},
                                           Uint2TextCase{100, 3, "100", 3}));

// Takes ints so that the tests can list plain literals. A temporary result lives until the end of
// the full expression, so its data() may be passed straight to a call.
std::vector<uint8_t> Bytes(std::initializer_list<int> v) { return std::vector<uint8_t>(v.begin(), v.end()); }

TEST(Checksum, OddLengthPadsTheLastByteAsLowOrder) {
  // 0x0201 + 0x03 (last byte alone, padded with zero after it)
  EXPECT_EQ(CalcSum(Bytes({0x01, 0x02, 0x03}).data(), 3), 0x0204u);
  EXPECT_EQ(CalcHeaderCS(Bytes({0x01, 0x02, 0x03}).data(), 3), static_cast<uint16_t>(~0x0204u));
  EXPECT_EQ(CalcSum(Bytes({0xFF}).data(), 1), 0xFFu);
  // With length 0 there is nothing to read, so even a null pointer must give 0.
  EXPECT_EQ(CalcSum(nullptr, 0), 0u);
}

TEST(Checksum, SumIsNotFoldedButTheChecksumIs) {
  const auto ff = Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  // Three words of 0xFFFF add up to 0x2FFFD, which shows that the carries stay in the upper half.
  // Folding gives 0xFFFD + 2 = 0xFFFF, and its complement is the 0 expected below.
  EXPECT_EQ(CalcSum(ff.data(), 6), 3u * 0xFFFF);
  EXPECT_EQ(CalcHeaderCS(ff.data(), 6), 0x0000);
}

TEST(Checksum, HeaderWithItsChecksumSumsToZero) {
  // An IPv4 header (RFC 1071 example values) with its checksum field zeroed.
  auto header = Bytes({0x45, 0x00, 0x00, 0x73, 0x00, 0x00, 0x40, 0x00, 0x40, 0x11, 0x00, 0x00, 0xC0, 0xA8, 0x00,
                       0x01, 0xC0, 0xA8, 0x00, 0xC7});
  const uint16_t cs = CalcHeaderCS(header.data(), header.size());
  // Stored as a plain little-endian 16-bit value, the bytes are in network order.
  header[10] = static_cast<uint8_t>(cs & 0xFF);
  // The checksum is 0x61B8 as a number, so the low byte 0xB8 goes first and 0x61 second.
  header[11] = static_cast<uint8_t>(cs >> 8);
  EXPECT_EQ(header[10], 0xB8);
  EXPECT_EQ(header[11], 0x61);
  // With the right checksum in place the folded sum is 0xFFFF, whose complement is 0. This is how
  // a receiver checks a header.
  EXPECT_EQ(CalcHeaderCS(header.data(), header.size()), 0);
}

TEST(Misc, ByteMacros) {
  EXPECT_EQ(EXCHANGE(0x0608), 0x0806);
  // MAKEWORD takes the low byte first.
  EXPECT_EQ(MAKEWORD(0x34, 0x12), 0x1234);
  EXPECT_EQ(LOBYTE(0x1234), 0x34);
  EXPECT_EQ(HIBYTE(0x1234), 0x12);
  EXPECT_EQ(HINIBBLE(0xA5), 0xA);
  EXPECT_EQ(LONIBBLE(0xA5), 0x5);
  EXPECT_EQ(DELAY_160NS, 16);
  EXPECT_EQ(DELAY_200US, 19201);
}

}  // namespace
