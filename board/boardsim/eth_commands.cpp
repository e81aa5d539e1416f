/*
 * Plays a second station on the board's wire, driven by scenario commands. The commands share one
 * Station through their closures: it holds the station's addresses, the last ARP question, the
 * open pings and a queue of frames the board sent. Outgoing frames pass through Send, which pads
 * them and hands them to the PHY, while a transmit subscription fills the queue. expect-eth runs
 * simulated time until a frame is queued, takes the oldest and has Judge compare it with what was
 * asked. The run handlers dereference parse results without a test, so they count on the argument
 * checks having accepted the same words.
 */
#include "eth_commands.h"

#include "catalogue/quote.h"

#include <deque>
#include <map>
#include <memory>

#include "eth_frames.h"
#include "models/eth_mac.h"

namespace board {

namespace {
constexpr SimTime kExpectTimeout = Seconds(1);
// The wait looks at the queue once per slice, so a frame may be noticed up to 100 us of simulated
// time after it was sent.
constexpr SimTime kExpectStep = Micros(100);
// Bounds the queue in scenarios that never read the board's frames: from here on the oldest frame
// gives way to the newest.
constexpr size_t kKeptFrames = 4096;
// The largest payload in one unfragmented packet: 1500 bytes less 20 of IPv4 header and 8 of ICMP
// header.
constexpr size_t kMaxPayload = 1472;

EthPhy& PhyOf(Board& b) { return b.Get<EthPhy>(); }

struct Station {
  MacAddr mac = {0x02, 0, 0, 0, 0, 0x01};
  Ip4Addr ip = {169, 254, 254, 2};
  MacAddr board_mac = {0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A};
  // Only the latest question is kept, so after two requests in a row both replies are judged
  // against the second address.
  Ip4Addr asked{};  // target of the last ARP request
  uint16_t seq = 0, ip_id = 0;
  // The whole request is kept because the reply is checked against it. A valid reply removes its
  // entry, so a second reply to the same ping is refused.
  std::map<std::pair<uint16_t, uint16_t>, EchoRequest> pings;  // by identifier and sequence
  std::deque<Bytes> from_board;
  uint64_t dropped = 0;
};

Arg MacArg() {
  return CustomArg(ArgKind::kHex, "MAC", [](std::string_view v) {
    if (ParseMac(std::string(v))) return std::string();
    return "bad MAC address " + Quote(v) + "; expected six hex pairs as 02:00:00:00:00:01";
  });
}

// The closure keeps the example pointer and not a copy, so pass a string literal. An empty result
// from the checker means the word is accepted.
Arg IpArg(const char* example) {
  return CustomArg(ArgKind::kWord, "IP", [example](std::string_view v) {
    if (ParseIp4(std::string(v))) return std::string();
    return "bad IPv4 address " + Quote(v) + "; expected four numbers 0-255 as " + example;
  });
}

// At most five digits are read, so the sum stays at or below 99999 and cannot overflow before it
// is compared with max. Signs and spaces are refused; leading zeros pass, so "007" gives 7.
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

Arg CountArg(const char* placeholder, const char* noun, unsigned max, const char* unit) {
  return CustomArg(ArgKind::kInt, placeholder, [noun, max, unit](std::string_view v) {
    if (ParseUnsigned(std::string(v), max)) return std::string();
    return std::string("bad ") + noun + " " + Quote(v) + "; expected 0 to " + std::to_string(max) + unit;
  });
}

// The lower limit is two 6-byte addresses and the 2-byte type; the upper one adds 1500 bytes of
// payload. Frames from 14 to 59 bytes are accepted here because Send pads them.
std::string CheckFrame(std::string_view text) {
  const auto bytes = ParseHex(std::string(text));
  if (!bytes) return "eth-frame needs hex digit pairs (spaces or colons may separate bytes), not " + Quote(text);
  if (bytes->size() < 14) return "eth-frame of " + std::to_string(bytes->size()) + " bytes; a frame has at least 14 (the Ethernet header)";
  if (bytes->size() > 1514) return "eth-frame of " + std::to_string(bytes->size()) + " bytes; at most 1514";
  return {};
}

// Judge compares against these same words and treats whatever is not an ARP kind as echo-reply, so
// a new kind needs its own branch there. "nothing" is dealt with before Judge is called.
const char* const kKinds[] = {"arp-reply", "echo-reply", "arp-request", "nothing"};

void Send(Board& b, Bytes frame) {
  PadFrame(frame);
  PhyOf(b).FromWire(std::move(frame));
}

// Gives an empty string for a valid frame, else the reason. It also updates the station, and only
// on success: an ARP reply teaches it the board's MAC, and an echo reply closes its ping.
std::string Judge(Station& st, const std::string& kind, const Bytes& f) {
  if (kind == "arp-request") {
    std::string e = CheckArpRequest(f);
    // The sender's address follows the 6-byte destination in the Ethernet header.
    if (e.empty() && Field<6>(f, 6) != st.board_mac) e = "from " + FormatMac(Field<6>(f, 6)) + ", not the board's MAC";
    return e;
  }
  if (kind == "arp-reply") {
    std::string e = CheckArpReply(f, st.mac, st.ip, st.asked);
    if (e.empty()) st.board_mac = Field<6>(f, 6);
    return e;
  }
  // 42 bytes are the Ethernet (14), IPv4 (20) and ICMP echo (8) headers, enough for the reads at
  // 38 and 40 below.
  if (Be16(f, 12) != 0x0800 || f.size() < 42) return "not an IPv4 frame";
  // With a 20-byte IPv4 header the ICMP part starts at 34, which puts the identifier at 38 and the
  // sequence number at 40.
  const auto it = st.pings.find({Be16(f, 38), Be16(f, 40)});
  if (it == st.pings.end()) return "no echo request with that identifier and sequence number was sent";
  std::string e = CheckEchoReply(f, it->second);
  if (e.empty()) st.pings.erase(it);
  return e;
}
}  // namespace

void AddEthCommands(ScenarioRunner& runner) {
  // Shared ownership keeps the station alive for as long as the subscription or one of the
  // commands still holds it.
  auto st = std::make_shared<Station>();
  runner.Hold(PhyOf(runner.GetSession().GetBoard()).SubscribeTransmit([st](const EthFrame& f) {
    if (st->from_board.size() >= kKeptFrames) {
      st->from_board.pop_front();
      st->dropped++;
    }
    st->from_board.push_back(f);
  }));
  runner.Add(Action{.name = "eth-station",
                    .args = {MacArg(), IpArg("169.254.254.2")},
                    .help = "the station on the wire (default 02:00:00:00:00:01, 169.254.254.2)",
                    .run = [st](ScenarioRunner&, const Words& a) {
                               st->mac = *ParseMac(a[0]);
                               st->ip = *ParseIp4(a[1]);
                               return std::string();
                             }});
  runner.Add(Action{.name = "eth-arp",
                    .args = {IpArg("169.254.254.172")},
                    .help = "the station sends an ARP request for IP (to the broadcast address)",
                    .run = [st](ScenarioRunner& r, const Words& a) {
                           st->asked = *ParseIp4(a[0]);
                           // Operation 1 is a request; the target's hardware address is left zero
                           // because it is what the request asks for.
                           Send(r.GetSession().GetBoard(), BuildArp(1, kBroadcastMac, st->mac, st->ip, MacAddr{}, st->asked));
                           return std::string();
                         }});
  runner.Add(Action{.name = "eth-ping",
                    .args = {IpArg("169.254.254.172"), CountArg("SIZE", "payload size", kMaxPayload, " bytes").Opt(),
                             CountArg("TTL", "TTL", 255, "").Opt()},
                    .help = "an ICMP echo request with SIZE payload bytes (default 56, at most 1472), TTL\n"
                            "(default 64), to the board's MAC as the station last learnt it",
                    .run = [st](ScenarioRunner& r, const Words& a) {
                            EchoRequest req;
                            req.src_mac = st->mac;
                            req.dst_mac = st->board_mac;
                            req.src_ip = st->ip;
                            req.dst_ip = *ParseIp4(a[0]);
                            // Counted up before use, so the first ping has sequence number 1. The
                            // identifier stays the same, which leaves this number to tell pings
                            // apart until it wraps after 65536 of them.
                            req.seq = ++st->seq;
                            req.ip_id = ++st->ip_id;
                            // The words are positional, so a TTL can only be given together with a
                            // SIZE.
                            req.ttl = static_cast<uint8_t>(a.size() == 3 ? *ParseUnsigned(a[2], 255) : 64);
                            const unsigned size = a.size() >= 2 ? *ParseUnsigned(a[1], kMaxPayload) : 56;
                            // The pattern depends on the sequence number, so neighbouring pings
                            // carry different data: with number 3 the bytes run 3, 10, 17, and
                            // byte 37 is 262 cut to 6.
                            for (unsigned i = 0; i < size; i++) req.payload.push_back(static_cast<uint8_t>(i * 7 + req.seq));
                            st->pings[{req.ident, req.seq}] = req;
                            Send(r.GetSession().GetBoard(), BuildEchoRequest(req));
                            return std::string();
                          }});
  runner.Add(Action{.name = "eth-frame",
                    .args = {CustomArg(ArgKind::kHex, "\"HEX\"", CheckFrame)},
                    .help = "a raw frame from the station (14 to 1514 bytes, hex pairs, spaces or colons between)",
                    .run = [st](ScenarioRunner& r, const Words& a) {
                             // A raw echo request is not entered in pings, so expect-eth
                             // echo-reply does not know its answer. For ARP, 42 bytes are the
                             // Ethernet header and the 28-byte ARP body, with the target IP in the
                             // last four.
                             const Bytes f = *ParseHex(a[0]);
                             // A raw ARP request is remembered as the station's question.
                             if (f.size() >= 42 && Be16(f, 12) == 0x0806 && Be16(f, 20) == 1) st->asked = Field<4>(f, 38);
                             Send(r.GetSession().GetBoard(), f);
                             return std::string();
                           }});
  runner.Add(Action{
      .name = "expect-eth",
      .args = {NameArg("arp-reply|echo-reply|arp-request|nothing", "frame kind",
                       [] { return std::string("arp-reply, echo-reply, arp-request, nothing"); },
                       [](std::string_view v) { return std::find(std::begin(kKinds), std::end(kKinds), v) != std::end(kKinds); }),
               DurationArg("TIMEOUT").Opt()},
      .help = "the board's next frame (they queue in order) is a valid arp-reply, echo-reply or\n"
              "arp-request, checked in every field; nothing: no frame within TIMEOUT (default 1s)",
      .run = [st](ScenarioRunner& r, const Words& a) {
                const SimTime timeout = a.size() == 2 ? *ParseDuration(a[1]) : kExpectTimeout;
                Session& s = r.GetSession();
                const SimTime end = s.Now() + timeout;
                // A frame already queued ends the wait without running the board. The last slice
                // is cut to the time left, so a timeout of 250 us runs as 100, 100 and 50.
                while (st->from_board.empty() && s.Now() < end)
                  if (!s.RunFor(std::min(kExpectStep, end - s.Now()))) return s.StopReason();
                // Frames left unread from earlier also count against "nothing". The offending
                // frame stays queued, so a later expect-eth can still take it.
                if (a[0] == "nothing") {
                  if (st->from_board.empty()) return std::string();
                  return "the board sent " + DescribeFrame(st->from_board.front()) + " within " + FormatTime(timeout);
                }
                if (st->from_board.empty()) return "the board sent no frame within " + FormatTime(timeout) + ", no " + a[0];
                const Bytes f = std::move(st->from_board.front());
                // Taken off before it is judged, so a frame of the wrong kind is used up too and
                // the next expect-eth sees the one after it.
                st->from_board.pop_front();
                const std::string e = Judge(*st, a[0], f);
                return e.empty() ? e : "the board's next frame is no valid " + a[0] + ": " + e + " (" + DescribeFrame(f) + ")";
              }});
}

}  // namespace board
