/*
 * Formats trace lines and hands them to the sink, stamped with the simulated time and the part's
 * name. The rest is decoding for those lines: kind names, byte dumps and Ethernet frames, whose
 * fields are read only after a length check.
 */
#include "trace.h"

#include <cstdio>


namespace board {

namespace {
// In the order of TraceKind, since KindByName turns the index into the kind; the assertion below
// checks the count, not the order.
constexpr const char* kKindNames[] = {"i2c", "spi", "uart", "eth", "lcd", "irq", "bus", "fault"};
static_assert(std::size(kKindNames) == static_cast<size_t>(TraceKind::kCount));

std::string Ip(std::span<const uint8_t> b) {
  char buf[20];
  std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
  return buf;
}
std::string Mac(std::span<const uint8_t> b) {
  char buf[20];
  std::snprintf(buf, sizeof buf, "%02x:%02x:%02x:%02x:%02x:%02x", b[0], b[1], b[2], b[3], b[4], b[5]);
  return buf;
}
unsigned Be16(std::span<const uint8_t> b, size_t at) { return unsigned(b[at]) << 8 | b[at + 1]; }
}  // namespace

void Tracer::Enable(TraceKind k, bool on) {
  const unsigned bit = 1u << static_cast<unsigned>(k);
  mask_ = on ? (mask_ | bit) : (mask_ & ~bit);
}

void Tracer::Emit(std::string_view part, std::string_view text) {
  if (!sink_) return;
  // The callback writes its gathered line through Emit as well; flushing_ keeps that inner call
  // from starting another flush.
  if (gathered_ && !flushing_) {
    flushing_ = true;
    gathered_();
    flushing_ = false;
  }
  const SimTime t = clock_.Now();
  char stamp[40];
  // Whole microseconds, then the remainder in thousandths: at 96 ticks per microsecond, t = 528
  // gives 5 and 48 * 1000 / 96 = 500, so "5.500 us".
  std::snprintf(stamp, sizeof stamp, "%llu.%03llu us ", static_cast<unsigned long long>(t / kTicksPerUs),
                static_cast<unsigned long long>(t % kTicksPerUs * 1000 / kTicksPerUs));
  std::string line = stamp;
  line.append(part).append(": ").append(text);
  sink_(line);
}

bool Tracer::KindByName(std::string_view name, TraceKind& out) {
  for (size_t i = 0; i < std::size(kKindNames); i++)
    if (name == kKindNames[i] && i != static_cast<size_t>(TraceKind::kBus)) {
      out = static_cast<TraceKind>(i);
      return true;
    }
  return false;
}

std::string HexBytes(std::span<const uint8_t> bytes, size_t limit) {
  std::string s;
  char buf[4];
  for (size_t i = 0; i < bytes.size() && i < limit; i++) {
    std::snprintf(buf, sizeof buf, "%02X", bytes[i]);
    if (!s.empty()) s += ' ';
    s += buf;
  }
  if (bytes.size() > limit) s += " ... (" + std::to_string(bytes.size()) + " bytes)";
  return s;
}

std::string DescribeEthFrame(std::span<const uint8_t> f) {
  const std::string len = std::to_string(f.size()) + " bytes";
  // Two 6-byte addresses and the 2-byte type have to be there before they are read.
  if (f.size() < 14) return "runt frame, " + len;
  const std::string macs = Mac(f.subspan(6, 6)) + " > " + Mac(f.subspan(0, 6));
  const unsigned type = Be16(f, 12);
  auto p = f.subspan(14);
  // 28 bytes is a whole ARP packet for Ethernet and IPv4; a shorter one falls through to the plain
  // type line.
  if (type == 0x0806 && p.size() >= 28) {
    const unsigned op = Be16(p, 6);
    if (op == 1) return "ARP who-has " + Ip(p.subspan(24, 4)) + " tell " + Ip(p.subspan(14, 4)) + ", " + len;
    if (op == 2) return "ARP " + Ip(p.subspan(14, 4)) + " is-at " + Mac(p.subspan(8, 6)) + ", " + len;
    return "ARP op " + std::to_string(op) + ", " + len;
  }
  if (type == 0x0800 && p.size() >= 20) {
    // The header length is counted in 32-bit words: a first byte of 0x45 gives 5 * 4 = 20 bytes,
    // and ICMP starts after them.
    const size_t ihl = (p[0] & 0x0F) * 4u;
    const std::string ips = Ip(p.subspan(12, 4)) + " > " + Ip(p.subspan(16, 4));
    if (p[9] == 1 && p.size() >= ihl + 8) {
      auto icmp = p.subspan(ihl);
      const char* what = icmp[0] == 8 ? "echo request" : icmp[0] == 0 ? "echo reply" : nullptr;
      if (what)
        return "ICMP " + std::string(what) + " " + ips + " id " + std::to_string(Be16(icmp, 4)) + " seq " +
               std::to_string(Be16(icmp, 6)) + ", " + len;
      return "ICMP type " + std::to_string(icmp[0]) + " " + ips + ", " + len;
    }
    return "IPv4 protocol " + std::to_string(p[9]) + " " + ips + ", " + len;
  }
  char t[8];
  std::snprintf(t, sizeof t, "%04X", type);
  return "type 0x" + std::string(t) + " " + macs + ", " + len;
}

}  // namespace board
