/*
 * Adds the scenario commands that wait for UART1 output, and holds the helpers for baud rates and
 * loop-back plugs. A listener on UART1's peer gathers what arrives into one UartSeen, which both
 * commands share: each looks at what is already there, runs the session in short steps until its
 * condition or its timeout is met, and uses up what it matched. A success in one command therefore
 * changes what the other will see next.
 */
#include "uart_commands.h"

#include <charconv>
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


}  // namespace

// The whole text must be digits: "9600x" stops early at the x and is refused, as are an empty
// text, a number too big for 64 bits, and 49, just under the lower limit.
std::optional<uint64_t> ParseBaud(std::string_view s) {
  uint64_t v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size() || v < 50 || v > 10'000'000) return std::nullopt;
  return v;
}

bool IsLoopbackLine(const std::string& line) {
  return line == "rs485" || line == "can" || line == "arinc3" || line == "arinc4" || line == "analog";
}

// True means that the name is known. A transceiver or connector that Find does not return is
// passed over, and the result is still true.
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
  // Shared ownership: the listener and both commands' run functions keep this alive after
  // AddUartCommands returns.
  auto seen = std::make_shared<UartSeen>();
  runner.Hold(runner.GetSession().GetBoard().Uart1Peer().SubscribeReceive([seen](const SerialChar& c) {
    // A garbled character adds its byte to the text as well as to the count, so expect-uart can
    // match across it.
    seen->text += static_cast<char>(c.data);
    if (c.framing_error || c.parity_error || c.brk) seen->garbled++;
    // The oldest bytes go first, so a long run without expect-uart keeps the latest output.
    if (seen->text.size() > kKeptBytes) seen->text.erase(0, seen->text.size() - kKeptBytes);
  }));

  runner.Add(Action{
      .name = "expect-uart",
      .args = {TextArg("\"TEXT\"", kKeptBytes,
                       [](std::string_view v) { return v.empty() ? "expect-uart needs a non-empty TEXT" : ""; }),
               DurationArg("TIMEOUT").Opt()},
      .help = "UART1 sends TEXT, waiting up to TIMEOUT (default 2s); what it sent up to the end\n"
              "of TEXT is then forgotten",
      .run = [seen](ScenarioRunner& r, const Words& a) {
                const SimTime timeout = a.size() == 2 ? *ParseDuration(a[1]) : kExpectTimeout;
                Session& s = r.GetSession();
                const SimTime end = s.Now() + timeout;
                for (;;) {
                  // The search comes before the time check: text that came before the command
                  // matches at once, and the last step's output still gets a look.
                  const size_t at = seen->text.find(a[0]);
                  if (at != std::string::npos) {
                    // With "boot ok> " gathered and "ok" expected, at is 5, so 7 bytes go and "> "
                    // stays for the next expect-uart.
                    seen->text.erase(0, at + a[0].size());
                    seen->garbled = 0;
                    // An empty string is success; other returns carry the reason for the failure.
                    return std::string();
                  }
                  if (s.Now() >= end) break;
                  // The last step is cut to the time left, so the run does not go past the
                  // timeout.
                  if (!s.RunFor(std::min(kExpectStep, end - s.Now()))) return s.StopReason();
                }
                std::string shown = seen->text;
                const bool cut = shown.size() > kShownBytes;
                // The tail is shown, being nearest to the moment of the timeout.
                if (cut) shown = shown.substr(shown.size() - kShownBytes);
                return std::string("UART1 sent ") + (shown.empty() ? "nothing" : "\"" + std::string(cut ? "..." : "") +
                                                                                  EscapeBytes(shown) + "\"") +
                       " within " + FormatTime(timeout) + ", not \"" + EscapeBytes(a[0]) + "\"";
              }});
  runner.Add(Action{
      .name = "expect-uart-garbage",
      .args = {DurationArg("TIMEOUT").Opt()},
      .help = "UART1's far end reads characters with framing or parity errors or breaks (the\n"
              "board's line is at another rate or format), waiting up to TIMEOUT (default 2s)",
      .run = [seen](ScenarioRunner& r, const Words& a) {
                const SimTime timeout = a.size() == 1 ? *ParseDuration(a[0]) : kExpectTimeout;
                Session& s = r.GetSession();
                const SimTime end = s.Now() + timeout;
                // Garbage counted before this command began satisfies it without running the
                // board.
                while (seen->garbled == 0) {
                  if (s.Now() >= end) {
                    return std::string("UART1's far end read ") +
                           (seen->text.empty() ? "nothing" : "only clean characters") + " within " +
                           FormatTime(timeout) + ", no garbage";
                  }
                  if (!s.RunFor(std::min(kExpectStep, end - s.Now()))) return s.StopReason();
                }
                // The text read at the wrong rate is dropped too, so a later expect-uart sees just
                // what comes after this point.
                seen->text.clear();
                seen->garbled = 0;
                return std::string();
              }});
}

}  // namespace board
