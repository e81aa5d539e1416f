// Ethernet, ARP, IPv4 and ICMP frames as a station on the wire builds and
// checks them (independent of the firmware's own layouts).
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace board {

using MacAddr = std::array<uint8_t, 6>;
using Ip4Addr = std::array<uint8_t, 4>;
using Bytes = std::vector<uint8_t>;

inline constexpr MacAddr kBroadcastMac = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
inline constexpr size_t kMinFrameLen = 60;  // without the frame check sequence

std::optional<MacAddr> ParseMac(const std::string& s);
std::optional<Ip4Addr> ParseIp4(const std::string& s);
// Hex digits, optionally separated by spaces, colons or dashes.
std::optional<Bytes> ParseHex(const std::string& s);
std::string FormatMac(const MacAddr& m);
std::string FormatIp4(const Ip4Addr& a);

// RFC 1071 checksum of the bytes (0 when they carry a correct one).
uint16_t InternetChecksum(const uint8_t* p, size_t n);

struct EchoRequest {
  MacAddr src_mac, dst_mac;
  Ip4Addr src_ip, dst_ip;
  uint16_t ident = 0x4242, seq = 1, ip_id = 1, ip_off = 0x4000;  // DF
  uint8_t ttl = 64;
  Bytes payload;
};

Bytes BuildArp(uint16_t op, const MacAddr& eth_dst, const MacAddr& sha, const Ip4Addr& spa, const MacAddr& tha,
               const Ip4Addr& tpa);
Bytes BuildEchoRequest(const EchoRequest& r);
// A station's network card pads short frames with zeros.
void PadFrame(Bytes& frame);

// Field readers in network order.
uint16_t Be16(const Bytes& f, size_t at);
template <size_t N>
std::array<uint8_t, N> Field(const Bytes& f, size_t at) {
  std::array<uint8_t, N> a{};
  for (size_t i = 0; i < N && at + i < f.size(); i++) a[i] = f[at + i];
  return a;
}

// One line about a frame, for messages.
std::string DescribeFrame(const Bytes& f);

// What a station expects of a board's frame: empty when the frame is a
// valid one of that kind, else what is wrong with it.
std::string CheckArpReply(const Bytes& f, const MacAddr& station_mac, const Ip4Addr& station_ip,
                          const Ip4Addr& asked_ip);
std::string CheckArpRequest(const Bytes& f);
std::string CheckEchoReply(const Bytes& f, const EchoRequest& req);

}  // namespace board
