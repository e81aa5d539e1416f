#include "uart_commands.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "models/analog_loop.h"
#include "models/arinc429_line.h"

namespace board {

namespace {
constexpr SimTime kExpectTimeout = Seconds(2);
constexpr SimTime kExpectStep = Millis(1);
constexpr size_t kKeptBytes = 1 << 20;  // of what UART1 sent and no expect-uart took yet
constexpr size_t kShownBytes = 200;

// What UART1 sent since the last expect-uart that matched.
struct UartSeen {
  std::string text;
  size_t garbled = 0;  // characters read with a framing or parity error or as a break
};

std::optional<uint64_t> ParseBaud(const std::string& s) {
  char* end = nullptr;
  const unsigned long long v = std::strtoull(s.c_str(), &end, 10);
  if (s.empty() || *end != '\0' || v < 50 || v > 10'000'000) return std::nullopt;
  return v;
}

std::string CheckExpect(const std::vector<std::string>& a) {
  std::string e = ExpectArgs(a, 1, 2, "expect-uart \"TEXT\" [TIMEOUT]");
  if (e.empty() && a[0].empty()) e = "expect-uart needs a non-empty TEXT";
  if (e.empty() && a.size() == 2 && !ParseDuration(a[1]))
    e = "malformed time \"" + a[1] + "\"; expected " + kDurationForms;
  return e;
}

std::string CheckGarbage(const std::vector<std::string>& a) {
  std::string e = ExpectArgs(a, 0, 1, "expect-uart-garbage [TIMEOUT]");
  if (e.empty() && a.size() == 1 && !ParseDuration(a[0]))
    e = "malformed time \"" + a[0] + "\"; expected " + kDurationForms;
  return e;
}

std::string CheckLine(const std::vector<std::string>& a) {
  std::string e = ExpectArgs(a, 1, 2, "uart-line BAUD [FORMAT]");
  if (e.empty() && !ParseBaud(a[0])) e = "bad baud rate \"" + a[0] + "\"; expected a number from 50 to 10000000";
  if (e.empty() && a.size() == 2 && !ParseSerialFormat(a[1]))
    e = "bad frame format \"" + a[1] + "\"; expected data bits 5-8, parity N E O M S, stop bits 1-2 (e.g. 8N1, 7E2)";
  return e;
}

constexpr const char* kLoopbackUsage = "loopback rs485|can|arinc3|arinc4|analog on|off";

std::string CheckLoopback(const std::vector<std::string>& a) {
  std::string e = ExpectArgs(a, 2, 2, kLoopbackUsage);
  if (e.empty() && !IsLoopbackLine(a[0]))
    e = "unknown line \"" + a[0] + "\"; accepted: " + kLoopbackLines;
  if (e.empty() && a[1] != "on" && a[1] != "off") e = "expected on or off, not \"" + a[1] + "\"";
  return e;
}
}  // namespace

std::string EscapeBytes(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == '\r')
      out += "\\r";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\t')
      out += "\\t";
    else if (c == '"' || c == '\\')
      out += std::string("\\") + static_cast<char>(c);
    else if (c < 0x20 || c >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else
      out += static_cast<char>(c);
  }
  return out;
}

bool IsLoopbackLine(const std::string& line) {
  return line == "rs485" || line == "can" || line == "arinc3" || line == "arinc4" || line == "analog";
}

bool SetLoopback(Board& board, const std::string& line, bool plugged) {
  if (!IsLoopbackLine(line)) return false;
  if (auto* t = board.Find<LineTransceiver>(line)) t->SetLoopback(plugged);
  if (auto* c = board.Find<Arinc429Connector>(line)) c->SetLoopback(plugged);
  if (line == "analog") board.Get<AnalogLoop>().SetLoopback(plugged);
  return true;
}

std::optional<bool> LoopbackPlugged(Board& board, const std::string& line) {
  if (!IsLoopbackLine(line)) return std::nullopt;
  if (auto* t = board.Find<LineTransceiver>(line)) return t->Loopback();
  if (auto* c = board.Find<Arinc429Connector>(line)) return c->Loopback();
  if (auto* a = line == "analog" ? board.Find<AnalogLoop>() : nullptr) return a->Loopback();
  return std::nullopt;
}

void AddUartCommands(ScenarioRunner& runner) {
  auto seen = std::make_shared<UartSeen>();
  runner.Hold(runner.GetSession().GetBoard().Uart1Peer().SubscribeReceive([seen](const SerialChar& c) {
    seen->text += static_cast<char>(c.data);
    if (c.framing_error || c.parity_error || c.brk) seen->garbled++;
    if (seen->text.size() > kKeptBytes) seen->text.erase(0, seen->text.size() - kKeptBytes);
  }));

  runner.Add("uart-send", {"uart-send \"TEXT\"",
                           [](const auto& a) { return ExpectArgs(a, 1, 1, "uart-send \"TEXT\""); },
                           [](ScenarioRunner& r, const auto& a) {
                             r.GetSession().GetBoard().Uart1Peer().Send(a[0]);
                             return std::string();
                           }});
  runner.Add("expect-uart",
             {"expect-uart \"TEXT\" [TIMEOUT]", CheckExpect, [seen](ScenarioRunner& r, const auto& a) {
                const SimTime timeout = a.size() == 2 ? *ParseDuration(a[1]) : kExpectTimeout;
                Session& s = r.GetSession();
                const SimTime end = s.Now() + timeout;
                for (;;) {
                  const size_t at = seen->text.find(a[0]);
                  if (at != std::string::npos) {
                    seen->text.erase(0, at + a[0].size());
                    seen->garbled = 0;
                    return std::string();
                  }
                  if (s.Now() >= end) break;
                  if (!s.RunFor(std::min(kExpectStep, end - s.Now()))) return s.StopReason();
                }
                std::string shown = seen->text;
                const bool cut = shown.size() > kShownBytes;
                if (cut) shown = shown.substr(shown.size() - kShownBytes);
                return std::string("UART1 sent ") + (shown.empty() ? "nothing" : "\"" + std::string(cut ? "..." : "") +
                                                                                  EscapeBytes(shown) + "\"") +
                       " within " + FormatTime(timeout) + ", not \"" + EscapeBytes(a[0]) + "\"";
              }});
  runner.Add("expect-uart-garbage",
             {"expect-uart-garbage [TIMEOUT]", CheckGarbage, [seen](ScenarioRunner& r, const auto& a) {
                const SimTime timeout = a.size() == 1 ? *ParseDuration(a[0]) : kExpectTimeout;
                Session& s = r.GetSession();
                const SimTime end = s.Now() + timeout;
                while (seen->garbled == 0) {
                  if (s.Now() >= end) {
                    return std::string("UART1's far end read ") +
                           (seen->text.empty() ? "nothing" : "only clean characters") + " within " +
                           FormatTime(timeout) + ", no garbage";
                  }
                  if (!s.RunFor(std::min(kExpectStep, end - s.Now()))) return s.StopReason();
                }
                seen->text.clear();
                seen->garbled = 0;
                return std::string();
              }});
  runner.Add("uart-line", {"uart-line BAUD [FORMAT]", CheckLine, [](ScenarioRunner& r, const auto& a) {
                             const SerialFormat f = a.size() == 2 ? *ParseSerialFormat(a[1]) : SerialFormat{};
                             r.GetSession().GetBoard().Uart1Peer().SetLine(*ParseBaud(a[0]), f);
                             return std::string();
                           }});
  runner.Add("loopback", {kLoopbackUsage, CheckLoopback, [](ScenarioRunner& r, const auto& a) {
                            SetLoopback(r.GetSession().GetBoard(), a[0], a[1] == "on");
                            return std::string();
                          }});
}

}  // namespace board
