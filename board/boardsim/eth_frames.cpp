/*
 * Turns text into addresses and bytes, builds ARP and ICMP echo requests byte by byte, and checks
 * the frames a board sends back. Offsets count from the start of the Ethernet header: ARP or IPv4
 * begins at 14 and ICMP at 34, behind a 20-byte IPv4 header. Parsers give nullopt for malformed
 * text, and the checks return the first mismatch as text or an empty string. They compare the
 * length first, because later steps index the frame directly.
 */
#include "eth_frames.h"

#include <cctype>
#include <cstdio>

namespace board {

namespace {
// High byte first, the network order: 0x0806 is appended as 08 06.
void Put16(Bytes& f, uint16_t v) {
  f.push_back(static_cast<uint8_t>(v >> 8));
  f.push_back(static_cast<uint8_t>(v));
}
template <size_t N>
void Put(Bytes& f, const std::array<uint8_t, N>& a) {
  f.insert(f.end(), a.begin(), a.end());
}
std::string Hex2(unsigned v) {
  char b[8];
  std::snprintf(b, sizeof b, "%04X", v);
  return b;
}
}  // namespace

std::optional<MacAddr> ParseMac(const std::string& s) {
  MacAddr m{};
  unsigned v[6];
  char tail;
  // A result of 6 means the six pairs matched and %c did not, so nothing follows the last pair.
  if (std::sscanf(s.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x%c", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &tail) != 6)
    return std::nullopt;
  // %2x would skip spaces and take a sign, so other characters are refused here.
  for (size_t i = 0; i < s.size(); i++)
    if (!std::isxdigit(static_cast<unsigned char>(s[i])) && s[i] != ':') return std::nullopt;
  // %2x is also content with one digit; six pairs and five colons make 17 characters only when
  // both digits are written.
  if (s.size() != 17) return std::nullopt;
  for (int i = 0; i < 6; i++) m[i] = static_cast<uint8_t>(v[i]);
  return m;
}

std::optional<Ip4Addr> ParseIp4(const std::string& s) {
  Ip4Addr a{};
  size_t pos = 0;
  for (int i = 0; i < 4; i++) {
    // Each number needs at least one digit, which refuses "1..2.3" and a text that ends after a
    // dot.
    if (pos >= s.size() || !std::isdigit(static_cast<unsigned char>(s[pos]))) return std::nullopt;
    unsigned v = 0;
    size_t digits = 0;
    // Stopping after four digits keeps v at 9999 or less, so a long run of digits cannot overflow.
    // Leading zeros do not mean octal: "010" is 10.
    while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos])) && digits < 4) {
      v = v * 10 + static_cast<unsigned>(s[pos++] - '0');
      digits++;
    }
    if (v > 255) return std::nullopt;
    a[i] = static_cast<uint8_t>(v);
    if (i < 3) {
      if (pos >= s.size() || s[pos] != '.') return std::nullopt;
      pos++;
    }
  }
  // Refuses whatever follows the fourth number, such as a port or a space.
  if (pos != s.size()) return std::nullopt;
  return a;
}

std::optional<Bytes> ParseHex(const std::string& s) {
  Bytes out;
  // The first digit of a pair waits here for the second; -1 means that none is waiting.
  int hi = -1;
  for (char c : s) {
    if (c == ' ' || c == ':' || c == '-') {
      // Separators may stand between bytes but not inside one: "08 06" gives two bytes, "0 806" is
      // refused. Text without digits gives an empty result, not nullopt, so callers test the size
      // themselves.
      if (hi >= 0) return std::nullopt;
      continue;
    }
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    const int v = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::tolower(c) - 'a' + 10);
    if (hi < 0) {
      hi = v;
    } else {
      out.push_back(static_cast<uint8_t>(hi * 16 + v));
      hi = -1;
    }
  }
  // A digit without a partner is left over.
  if (hi >= 0) return std::nullopt;
  return out;
}

std::string FormatMac(const MacAddr& m) {
  char b[24];
  std::snprintf(b, sizeof b, "%02X:%02X:%02X:%02X:%02X:%02X", m[0], m[1], m[2], m[3], m[4], m[5]);
  return b;
}

std::string FormatIp4(const Ip4Addr& a) {
  return std::to_string(a[0]) + "." + std::to_string(a[1]) + "." + std::to_string(a[2]) + "." + std::to_string(a[3]);
}

// Adds the bytes as big-endian 16-bit words, folds the carries back into the low half and inverts
// the sum. The bytes 45 00 00 1C add up to 451C and give BAE3. Words that include their own
// correct checksum add up to FFFF, which gives 0.
uint16_t InternetChecksum(const uint8_t* p, size_t n) {
  uint32_t s = 0;
  for (size_t i = 0; i + 1 < n; i += 2) s += static_cast<uint32_t>(p[i] << 8 | p[i + 1]);
  // An odd last byte counts as the high half of a word whose low half is zero.
  if (n & 1) s += static_cast<uint32_t>(p[n - 1] << 8);
  while (s >> 16) s = (s & 0xFFFF) + (s >> 16);
  return static_cast<uint16_t>(~s);
}

// sha serves as both the Ethernet source and the ARP sender. The result is 42 bytes, 14 of
// Ethernet header and 28 of ARP, and is not padded.
Bytes BuildArp(uint16_t op, const MacAddr& eth_dst, const MacAddr& sha, const Ip4Addr& spa, const MacAddr& tha,
               const Ip4Addr& tpa) {
  Bytes f;
  Put(f, eth_dst);
  Put(f, sha);
  Put16(f, 0x0806);
  // Hardware type Ethernet and protocol IPv4, followed by their address lengths, 6 and 4.
  Put16(f, 1);
  Put16(f, 0x0800);
  f.push_back(6);
  f.push_back(4);
  Put16(f, op);
  Put(f, sha);
  Put(f, spa);
  Put(f, tha);
  Put(f, tpa);
  return f;
}

Bytes BuildEchoRequest(const EchoRequest& r) {
  Bytes f;
  Put(f, r.dst_mac);
  Put(f, r.src_mac);
  Put16(f, 0x0800);
  const size_t ip = f.size();
  // Version 4 and a header of five 32-bit words, that is 20 bytes without options.
  f.push_back(0x45);
  f.push_back(0);
  // Total length without the Ethernet header: a payload of 56 bytes gives 84.
  Put16(f, static_cast<uint16_t>(20 + 8 + r.payload.size()));
  Put16(f, r.ip_id);
  Put16(f, r.ip_off);
  f.push_back(r.ttl);
  f.push_back(1);
  // The checksum field has to be zero while the header is summed; the result is written over it
  // below.
  Put16(f, 0);
  Put(f, r.src_ip);
  Put(f, r.dst_ip);
  const uint16_t ipcs = InternetChecksum(&f[ip], 20);
  f[ip + 10] = static_cast<uint8_t>(ipcs >> 8);
  f[ip + 11] = static_cast<uint8_t>(ipcs);
  const size_t icmp = f.size();
  f.push_back(8);
  f.push_back(0);
  Put16(f, 0);
  Put16(f, r.ident);
  Put16(f, r.seq);
  f.insert(f.end(), r.payload.begin(), r.payload.end());
  // Covers the ICMP header and the payload, so it is computed after the payload has been appended.
  const uint16_t cs = InternetChecksum(&f[icmp], f.size() - icmp);
  f[icmp + 2] = static_cast<uint8_t>(cs >> 8);
  f[icmp + 3] = static_cast<uint8_t>(cs);
  return f;
}

void PadFrame(Bytes& frame) {
  if (frame.size() < kMinFrameLen) frame.resize(kMinFrameLen, 0);
}

// Gives 0 instead of reading past the end, so a type can be tested on a short frame.
uint16_t Be16(const Bytes& f, size_t at) {
  return at + 1 < f.size() ? static_cast<uint16_t>(f[at] << 8 | f[at + 1]) : 0;
}

std::string DescribeFrame(const Bytes& f) {
  if (f.size() < 14) return std::to_string(f.size()) + "-byte runt";
  std::string s = std::to_string(f.size()) + " bytes " + FormatMac(Field<6>(f, 6)) + " -> " +
                  FormatMac(Field<6>(f, 0)) + " type " + Hex2(Be16(f, 12));
  // The size tests cover what is read: 42 bytes hold a whole ARP message, 34 an IPv4 header, and
  // 36 the ICMP type and code.
  if (Be16(f, 12) == 0x0806 && f.size() >= 42)
    s += std::string(" ARP ") + (Be16(f, 20) == 1 ? "request" : Be16(f, 20) == 2 ? "reply" : "op " + Hex2(Be16(f, 20))) +
         " " + FormatIp4(Field<4>(f, 28)) + " asks/tells " + FormatIp4(Field<4>(f, 38));
  else if (Be16(f, 12) == 0x0800 && f.size() >= 34)
    s += " IPv4 " + FormatIp4(Field<4>(f, 26)) + " -> " + FormatIp4(Field<4>(f, 30)) + " proto " +
         std::to_string(f[23]) + (f[23] == 1 && f.size() >= 36 ? " ICMP type " + std::to_string(f[34]) : "");
  return s;
}

namespace {
// The message is an argument, so it is built even when ok is true.
std::string Expect(bool ok, const std::string& what) { return ok ? std::string() : what; }

std::string CheckArpCommon(const Bytes& f, uint16_t op) {
  // The exact length comes first; the direct reads of f[18] and f[19] and the padding loop depend
  // on it.
  if (f.size() != kMinFrameLen) return "length " + std::to_string(f.size()) + ", not 60 (42 padded)";
  if (Be16(f, 12) != 0x0806) return "EtherType " + Hex2(Be16(f, 12)) + ", not 0806 (ARP)";
  if (Be16(f, 14) != 1 || Be16(f, 16) != 0x0800 || f[18] != 6 || f[19] != 4)
    return "ARP hardware/protocol types or lengths are not Ethernet/IPv4, 6/4";
  if (Be16(f, 20) != op) return "ARP op " + std::to_string(Be16(f, 20)) + ", not " + std::to_string(op);
  if (Field<6>(f, 22) != Field<6>(f, 6)) return "ARP sender MAC differs from the Ethernet source";
  for (size_t i = 42; i < f.size(); i++)
    if (f[i] != 0) return "padding is not zero";
  return {};
}
}  // namespace

// The sender's IP is at 28, the target's MAC at 32 and the target's IP at 38. The reply has to
// name the station as its target and the asked address as its sender.
std::string CheckArpReply(const Bytes& f, const MacAddr& station_mac, const Ip4Addr& station_ip,
                          const Ip4Addr& asked_ip) {
  std::string e = CheckArpCommon(f, 2);
  if (e.empty()) e = Expect(Field<6>(f, 0) == station_mac, "sent to " + FormatMac(Field<6>(f, 0)) + ", not the station");
  if (e.empty()) e = Expect(Field<6>(f, 32) == station_mac, "target MAC " + FormatMac(Field<6>(f, 32)) + ", not the station's");
  if (e.empty()) e = Expect(Field<4>(f, 38) == station_ip, "target IP " + FormatIp4(Field<4>(f, 38)) + ", not the station's");
  if (e.empty())
    e = Expect(Field<4>(f, 28) == asked_ip,
               "sender IP " + FormatIp4(Field<4>(f, 28)) + ", not the asked " + FormatIp4(asked_ip));
  return e;
}

std::string CheckArpRequest(const Bytes& f) {
  std::string e = CheckArpCommon(f, 1);
  if (e.empty()) e = Expect(Field<6>(f, 0) == kBroadcastMac, "not sent to the broadcast address");
  if (e.empty()) e = Expect(Field<6>(f, 32) == MacAddr{}, "target MAC is not zero");
  return e;
}

// A reply mirrors its request: the request's source is expected as the destination and its
// destination as the source, while the IP identification, flags, TTL and payload have to come back
// unchanged.
std::string CheckEchoReply(const Bytes& f, const EchoRequest& req) {
  const size_t ip_len = 20 + 8 + req.payload.size();
  // 56 payload bytes make 98 on the wire; with 4 the frame would be 46 bytes, so 60 are expected.
  const size_t wire = std::max(14 + ip_len, kMinFrameLen);
  if (f.size() != wire) return "length " + std::to_string(f.size()) + ", not " + std::to_string(wire);
  if (Be16(f, 12) != 0x0800) return "EtherType " + Hex2(Be16(f, 12)) + ", not 0800 (IPv4)";
  if (Field<6>(f, 0) != req.src_mac) return "sent to " + FormatMac(Field<6>(f, 0)) + ", not the station";
  if (Field<6>(f, 6) != req.dst_mac) return "from " + FormatMac(Field<6>(f, 6)) + ", not the pinged MAC";
  if (f[14] != 0x45) return "IPv4 version/header length byte " + Hex2(f[14]) + ", not 45";
  if (Be16(f, 16) != ip_len) return "IPv4 total length " + std::to_string(Be16(f, 16)) + ", not " + std::to_string(ip_len);
  if (InternetChecksum(&f[14], 20) != 0) return "bad IPv4 header checksum";
  if (Be16(f, 18) != req.ip_id) return "IP identification not copied from the request";
  if (Be16(f, 20) != req.ip_off) return "IP flags/fragment offset not copied from the request";
  if (f[22] != req.ttl) return "TTL " + std::to_string(f[22]) + ", not the request's " + std::to_string(req.ttl);
  if (f[23] != 1) return "protocol " + std::to_string(f[23]) + ", not ICMP";
  if (Field<4>(f, 26) != req.dst_ip) return "source IP " + FormatIp4(Field<4>(f, 26)) + ", not the pinged one";
  if (Field<4>(f, 30) != req.src_ip) return "destination IP " + FormatIp4(Field<4>(f, 30)) + ", not the station's";
  if (f[34] != 0 || f[35] != 0) return "ICMP type/code " + std::to_string(f[34]) + "/" + std::to_string(f[35]) + ", not 0/0";
  // The length is taken from the request and not from the frame, which keeps the padding of a
  // short reply out of the sum.
  if (InternetChecksum(&f[34], ip_len - 20) != 0) return "bad ICMP checksum";
  if (Be16(f, 38) != req.ident || Be16(f, 40) != req.seq) return "identifier or sequence number not echoed";
  // The length test above guarantees that the frame holds this many bytes from offset 42.
  if (!std::equal(req.payload.begin(), req.payload.end(), f.begin() + 42)) return "payload not echoed";
  return {};
}

}  // namespace board
