#include "eth_commands.h"

#include <deque>
#include <map>
#include <memory>

#include "eth_frames.h"
#include "models/eth_mac.h"

namespace board {

namespace {
constexpr SimTime kExpectTimeout = Seconds(1);
constexpr SimTime kExpectStep = Micros(100);
constexpr size_t kKeptFrames = 4096;
constexpr size_t kMaxPayload = 1472;

EthPhy& PhyOf(Board& b) { return b.Get<EthPhy>(); }

struct Station {
  MacAddr mac = {0x02, 0, 0, 0, 0, 0x01};
  Ip4Addr ip = {169, 254, 254, 2};
  MacAddr board_mac = {0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A};
  Ip4Addr asked{};  // target of the last ARP request
  uint16_t seq = 0, ip_id = 0;
  std::map<std::pair<uint16_t, uint16_t>, EchoRequest> pings;  // by identifier and sequence
  std::deque<Bytes> from_board;
  uint64_t dropped = 0;
};

std::string CheckStation(const std::vector<std::string>& a) {
  std::string e = ExpectArgs(a, 2, 2, "eth-station MAC IP");
  if (e.empty() && !ParseMac(a[0])) e = "bad MAC address \"" + a[0] + "\"; expected six hex pairs as 02:00:00:00:00:01";
  if (e.empty() && !ParseIp4(a[1])) e = "bad IPv4 address \"" + a[1] + "\"; expected four numbers 0-255 as 169.254.254.2";
  return e;
}

std::string CheckArp(const std::vector<std::string>& a) {
  std::string e = ExpectArgs(a, 1, 1, "eth-arp IP");
  if (e.empty() && !ParseIp4(a[0])) e = "bad IPv4 address \"" + a[0] + "\"; expected four numbers 0-255 as 169.254.254.172";
  return e;
}

std::optional<unsigned> ParseUnsigned(const std::string& s, unsigned max) {
  if (s.empty() || s.size() > 5) return std::nullopt;
  unsigned v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  if (v > max) return std::nullopt;
  return v;
}

std::string CheckPing(const std::vector<std::string>& a) {
  std::string e = ExpectArgs(a, 1, 3, "eth-ping IP [SIZE] [TTL]");
  if (e.empty() && !ParseIp4(a[0])) e = "bad IPv4 address \"" + a[0] + "\"; expected four numbers 0-255 as 169.254.254.172";
  if (e.empty() && a.size() >= 2 && !ParseUnsigned(a[1], kMaxPayload))
    e = "bad payload size \"" + a[1] + "\"; expected 0 to " + std::to_string(kMaxPayload) + " bytes";
  if (e.empty() && a.size() == 3 && !ParseUnsigned(a[2], 255)) e = "bad TTL \"" + a[2] + "\"; expected 0 to 255";
  return e;
}

std::string CheckFrame(const std::vector<std::string>& a) {
  std::string e = ExpectArgs(a, 1, 1, "eth-frame \"HEX\"");
  if (!e.empty()) return e;
  const auto bytes = ParseHex(a[0]);
  if (!bytes) return "eth-frame needs hex digit pairs (spaces or colons may separate bytes), not \"" + a[0] + "\"";
  if (bytes->size() < 14) return "eth-frame of " + std::to_string(bytes->size()) + " bytes; a frame has at least 14 (the Ethernet header)";
  if (bytes->size() > 1514) return "eth-frame of " + std::to_string(bytes->size()) + " bytes; at most 1514";
  return {};
}

const char* const kKinds[] = {"arp-reply", "echo-reply", "arp-request", "nothing"};

std::string CheckExpect(const std::vector<std::string>& a) {
  std::string e = ExpectArgs(a, 1, 2, "expect-eth arp-reply|echo-reply|arp-request|nothing [TIMEOUT]");
  if (e.empty() && std::find(std::begin(kKinds), std::end(kKinds), a[0]) == std::end(kKinds))
    e = "unknown frame kind \"" + a[0] + "\"; accepted: arp-reply, echo-reply, arp-request, nothing";
  if (e.empty() && a.size() == 2 && !ParseDuration(a[1]))
    e = "malformed time \"" + a[1] + "\"; expected " + kDurationForms;
  return e;
}

std::string CheckLink(const std::vector<std::string>& a) {
  std::string e = ExpectArgs(a, 1, 1, "link up|down");
  if (e.empty() && a[0] != "up" && a[0] != "down") e = "expected up or down, not \"" + a[0] + "\"";
  return e;
}

void Send(Board& b, Bytes frame) {
  PadFrame(frame);
  PhyOf(b).FromWire(std::move(frame));
}

std::string Judge(Station& st, const std::string& kind, const Bytes& f) {
  if (kind == "arp-request") {
    std::string e = CheckArpRequest(f);
    if (e.empty() && Field<6>(f, 6) != st.board_mac) e = "from " + FormatMac(Field<6>(f, 6)) + ", not the board's MAC";
    return e;
  }
  if (kind == "arp-reply") {
    std::string e = CheckArpReply(f, st.mac, st.ip, st.asked);
    if (e.empty()) st.board_mac = Field<6>(f, 6);
    return e;
  }
  if (Be16(f, 12) != 0x0800 || f.size() < 42) return "not an IPv4 frame";
  const auto it = st.pings.find({Be16(f, 38), Be16(f, 40)});
  if (it == st.pings.end()) return "no echo request with that identifier and sequence number was sent";
  std::string e = CheckEchoReply(f, it->second);
  if (e.empty()) st.pings.erase(it);
  return e;
}
}  // namespace

void AddEthCommands(ScenarioRunner& runner) {
  auto st = std::make_shared<Station>();
  runner.Hold(PhyOf(runner.GetSession().GetBoard()).SubscribeTransmit([st](const EthFrame& f) {
    if (st->from_board.size() >= kKeptFrames) {
      st->from_board.pop_front();
      st->dropped++;
    }
    st->from_board.push_back(f);
  }));
  runner.Add("eth-station", {"eth-station MAC IP", CheckStation, [st](ScenarioRunner&, const auto& a) {
                               st->mac = *ParseMac(a[0]);
                               st->ip = *ParseIp4(a[1]);
                               return std::string();
                             }});
  runner.Add("eth-arp", {"eth-arp IP", CheckArp, [st](ScenarioRunner& r, const auto& a) {
                           st->asked = *ParseIp4(a[0]);
                           Send(r.GetSession().GetBoard(), BuildArp(1, kBroadcastMac, st->mac, st->ip, MacAddr{}, st->asked));
                           return std::string();
                         }});
  runner.Add("eth-ping", {"eth-ping IP [SIZE] [TTL]", CheckPing, [st](ScenarioRunner& r, const auto& a) {
                            EchoRequest req;
                            req.src_mac = st->mac;
                            req.dst_mac = st->board_mac;
                            req.src_ip = st->ip;
                            req.dst_ip = *ParseIp4(a[0]);
                            req.seq = ++st->seq;
                            req.ip_id = ++st->ip_id;
                            req.ttl = static_cast<uint8_t>(a.size() == 3 ? *ParseUnsigned(a[2], 255) : 64);
                            const unsigned size = a.size() >= 2 ? *ParseUnsigned(a[1], kMaxPayload) : 56;
                            for (unsigned i = 0; i < size; i++) req.payload.push_back(static_cast<uint8_t>(i * 7 + req.seq));
                            st->pings[{req.ident, req.seq}] = req;
                            Send(r.GetSession().GetBoard(), BuildEchoRequest(req));
                            return std::string();
                          }});
  runner.Add("eth-frame", {"eth-frame \"HEX\"", CheckFrame, [st](ScenarioRunner& r, const auto& a) {
                             const Bytes f = *ParseHex(a[0]);
                             // A raw ARP request is remembered as the station's question.
                             if (f.size() >= 42 && Be16(f, 12) == 0x0806 && Be16(f, 20) == 1) st->asked = Field<4>(f, 38);
                             Send(r.GetSession().GetBoard(), f);
                             return std::string();
                           }});
  runner.Add("link", {"link up|down", CheckLink, [](ScenarioRunner& r, const auto& a) {
                        PhyOf(r.GetSession().GetBoard()).SetLink(a[0] == "up");
                        return std::string();
                      }});
  runner.Add("expect-eth",
             {"expect-eth arp-reply|echo-reply|arp-request|nothing [TIMEOUT]", CheckExpect,
              [st](ScenarioRunner& r, const auto& a) {
                const SimTime timeout = a.size() == 2 ? *ParseDuration(a[1]) : kExpectTimeout;
                Session& s = r.GetSession();
                const SimTime end = s.Now() + timeout;
                while (st->from_board.empty() && s.Now() < end)
                  if (!s.RunFor(std::min(kExpectStep, end - s.Now()))) return s.StopReason();
                if (a[0] == "nothing") {
                  if (st->from_board.empty()) return std::string();
                  return "the board sent " + DescribeFrame(st->from_board.front()) + " within " + FormatTime(timeout);
                }
                if (st->from_board.empty()) return "the board sent no frame within " + FormatTime(timeout) + ", no " + a[0];
                const Bytes f = std::move(st->from_board.front());
                st->from_board.pop_front();
                const std::string e = Judge(*st, a[0], f);
                return e.empty() ? e : "the board's next frame is no valid " + a[0] + ": " + e + " (" + DescribeFrame(f) + ")";
              }});
}

}  // namespace board
