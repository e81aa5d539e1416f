/*
 * Takes text commands from standard input or a TCP connection and answers each with a line that
 * begins with ok, error or failed. The run loop in main calls Poll, which gathers bytes in input_
 * and hands each complete line to Execute. Execute looks the first word up in the monitor's own
 * table, then among the scenario commands of runner_, which works on the same session. Pausing,
 * stepping and speed go through the RunControl that main's loop also consults, so commands run
 * between slices of simulated time.
 */
#include "monitor.h"

#include <poll.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "catalogue/quote.h"
#include "engine/arm_engine.h"
#include "options.h"
#include "trace_front.h"

namespace board {

namespace {
constexpr unsigned kMaxPeekWords = 64;

// Base 0 lets the prefix choose: 0x20 is 32, 20 is 20 and 020 is 16. The minus test is needed
// because strtoull negates instead of refusing: -18446744073709551615 would come out as 1 and pass
// the range test.
std::optional<uint32_t> Number(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  // strtoull sets errno only on failure, so a value left by an earlier call would make a good
  // number look bad.
  errno = 0;
  const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
  if (*end != '\0' || errno != 0 || v > 0xFFFFFFFFull || text[0] == '-') return std::nullopt;
  return static_cast<uint32_t>(v);
}

std::string Hex32(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", v);
  return buf;
}

// Memory as the CPU sees it: the ARM engine's flash and RAM, every other address on the bus.
std::optional<uint32_t> ReadWord(Session& s, uint32_t addr) {
  // Another kind of engine gives null here and the address goes straight to the bus.
  if (auto* arm = dynamic_cast<ArmEngine*>(&s.GetEngine())) {
    uint8_t b[4];
    // The lowest address holds the lowest byte: 78 56 34 12 reads as 0x12345678.
    if (arm->ReadMemory(addr, 4, b)) return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
  }
  // Find comes first so that an unmapped address is reported as absent and not as some value.
  if (!s.GetBoard().GetBus().Find(addr)) return std::nullopt;
  return s.GetBoard().GetBus().Read(addr, 4);
}

bool WriteWord(Session& s, uint32_t addr, uint32_t value) {
  if (auto* arm = dynamic_cast<ArmEngine*>(&s.GetEngine())) {
    const uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    uint8_t probe[4];
    // The trial read decides who owns the address. Once the engine can read it, its WriteMemory
    // result is final and the bus is not tried.
    if (arm->ReadMemory(addr, 4, probe)) return arm->WriteMemory(addr, 4, b);
  }
  if (!s.GetBoard().GetBus().Find(addr)) return false;
  s.GetBoard().GetBus().Write(addr, value, 4);
  return true;
}
}  // namespace

bool ParseMonitorOption(const std::string& value, Options& out, std::string& error) {
  // The address is parsed here only to refuse a bad one early; Start parses it again. error must
  // be empty on entry, since a text already in it is taken for the parser's message and kept.
  if (value != "stdio" && !(value.rfind("tcp:", 0) == 0 && ParseTcpAddress(value.substr(4), "--monitor tcp:", error))) {
    if (error.empty()) error = "unknown monitor \"" + value + "\" for --monitor; accepted: " + kMonitorValues;
    return false;
  }
  out.monitor = value;
  return true;
}

Monitor::Monitor(Session& session, RunControl& control) : session_(session), control_(control), runner_(session) {}
Monitor::~Monitor() = default;

std::unique_ptr<Monitor> Monitor::Start(const std::string& spec, Session& session, RunControl& control,
                                        std::string& error) {
  // With stdio, tcp_ stays null, and that is how Answer and Poll tell the two channels apart.
  std::unique_ptr<Monitor> m(new Monitor(session, control));
  if (spec.rfind("tcp:", 0) == 0) {
    const auto address = ParseTcpAddress(spec.substr(4), "--monitor tcp:", error);
    if (!address) return nullptr;
    m->tcp_ = TcpPort::Listen(*address, "the monitor", error);
    if (!m->tcp_) return nullptr;
    std::fprintf(stderr, "boardsim: the monitor is on TCP %s:%d (nc %s %d); help lists its commands\n",
                 address->host.c_str(), address->port, address->host.c_str(), address->port);
  }
  return m;
}

void Monitor::Answer(const std::string& line) {
  const std::string out = line + "\n";
  if (tcp_) {
    tcp_->Send(out);
  } else {
    [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, out.data(), out.size());
  }
}

void Monitor::Poll() {
  if (tcp_) {
    input_ += tcp_->Poll();
    // Half a line from a client that has gone must not be joined to the first line of the next
    // one.
    if (!tcp_->Connected()) input_.clear();
  } else if (stdin_open_) {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    // A timeout of 0 keeps the run loop from waiting for someone to type.
    if (::poll(&p, 1, 0) > 0) {
      char buf[4096];
      const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
      // A read of 0 bytes is the end of input. It would be reported as ready at every later poll,
      // so standard input is not looked at again.
      if (n > 0) input_.append(buf, static_cast<size_t>(n));
      else if (n == 0) stdin_open_ = false;
    }
  }
  // One read may bring several lines or part of one: "pause", a newline and "st" runs pause and
  // leaves "st" for a later call.
  for (size_t nl; (nl = input_.find('\n')) != std::string::npos;) {
    std::string line = input_.substr(0, nl);
    input_.erase(0, nl + 1);
    // Clients that end lines with CR LF would otherwise leave the CR on the last argument.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    Answer(Execute(line));
  }
}

namespace {
std::string Usage(const std::string& form) { return "error: expected: " + form; }
}  // namespace

// The monitor's own commands, one record each: name, usage (for help and the
// error lines), what it does.
struct Monitor::Command {
  const char* name;
  // Help shows only what stands before the first " (", so the whole form must come before it.
  const char* usage;
  std::string (Monitor::*run)(const Words& args);
};

// Built once and then left unchanged, because current_ keeps a pointer to an element.
const std::vector<Monitor::Command>& Monitor::Commands() {
  static const std::vector<Command> commands = {
      {"peek", "peek ADDR|SYMBOL [N] (a word-aligned address such as 0x20000100 or a variable such as TickCnt, N words 1-64)",
       &Monitor::Peek},
      {"poke", "poke ADDR VALUE (a word-aligned address, a 32-bit value)", &Monitor::Poke},
      {"regs", "regs PART (a register block such as UART1, PORTA, RST_CLK)", &Monitor::Regs},
      {"pause", "pause", &Monitor::PauseOrContinue},
      {"continue", "continue", &Monitor::PauseOrContinue},
      {"step", "step TIME (a number followed by us, ms, s, min, h or d, e.g. 100ms)", &Monitor::StepFor},
      {"speed", "speed X|max (max or a factor of the wall clock's pace from 0.001 to 1000, e.g. 0.1, 1x, 10)",
       &Monitor::Speed},
      {"trace", "trace WHAT on|off (WHAT: i2c, spi, uart, eth, lcd, irq, fault or bus:PART)", &Monitor::Trace},
      {"save", "save DIR (a folder for the non-volatile parts' files)", &Monitor::Save},
      {"help", "help", &Monitor::Help},
  };
  return commands;
}

std::string Monitor::Execute(const std::string& line) {
  std::string split_error;
  const auto words = SplitWords(line, split_error);
  if (!words) return "error: " + split_error;
  if (words->empty()) return "error: empty command; help lists the commands";
  const std::string& name = words->front();
  const Words args(words->begin() + 1, words->end());
  for (const Command& c : Commands())
    if (name == c.name) {
      // Set before the call: the handlers take their usage text from current_, and PauseOrContinue
      // also its name.
      current_ = &c;
      return (this->*c.run)(args);
    }
  // Reached only when the monitor has no command of that name, so its own commands win over
  // scenario commands.
  if (runner_.Find(name)) {
    std::string result;
    switch (runner_.RunLine(line, result)) {
      case ScenarioRunner::LineResult::kHeld: return "ok";
      case ScenarioRunner::LineResult::kBadInput: return "error: " + result;
      case ScenarioRunner::LineResult::kFailed: return "failed: " + result;
    }
  }
  std::string accepted;
  for (const Command& c : Commands()) accepted += std::string(accepted.empty() ? "" : ", ") + c.name;
  return "error: unknown command " + Quote(name) + "; accepted: " + accepted + " and the scenario commands (help lists them)";
}

std::string Monitor::Help(const Words& a) {
  if (!a.empty()) return Usage(current_->usage);
  std::string s = "ok commands:";
  for (const Command& c : Commands()) {
    const std::string usage = c.usage;
    // Without a " (" find gives npos and substr keeps the whole text, as for "pause".
    s += " " + usage.substr(0, usage.find(" (")) + ";";
  }
  return s + " and every scenario command: " + runner_.CommandList();
}

std::string Monitor::Peek(const Words& a) {
  const auto addr = a.empty() ? std::nullopt : Number(a[0]);
  const auto n = a.size() == 2 ? Number(a[1]) : std::optional<uint32_t>(1);
  if (a.empty() || a.size() > 2 || !n || *n == 0 || *n > kMaxPeekWords) return Usage(current_->usage);
  // An argument that starts with a digit is never tried as a variable, so a mistyped 0x2000000G
  // gets the usage line.
  if (!addr && !std::isdigit(static_cast<unsigned char>(a[0][0]))) {
    // A variable of the program by name (either engine): its words as it holds them.
    const auto bytes = session_.GetEngine().ReadSymbolBytes(a[0]);
    if (!bytes) return "error: the program has no variable " + Quote(a[0]) + "; " + current_->usage;
    std::string s = "ok " + a[0] + ":";
    // Stops at the variable's end: 8 words asked of a 12-byte variable give 3.
    for (size_t i = 0; i + 4 <= bytes->size() && i / 4 < *n; i += 4)
      s += " " + Hex32(uint32_t{(*bytes)[i]} | uint32_t{(*bytes)[i + 1]} << 8 | uint32_t{(*bytes)[i + 2]} << 16 |
                       uint32_t{(*bytes)[i + 3]} << 24);
    // A variable shorter than a word never enters the loop, so its bytes are shown instead.
    return bytes->size() < 4 ? s + " " + HexBytes(*bytes) : s;
  }
  if (!addr || *addr % 4) return Usage(current_->usage);
  std::string s = "ok " + Hex32(*addr) + ":";
  for (uint32_t i = 0; i < *n; i++) {
    const auto v = ReadWord(session_, *addr + 4 * i);
    // One unmapped word turns the whole answer into an error; the words already read are dropped.
    if (!v) return "error: nothing at " + Hex32(*addr + 4 * i) + " (peek reads flash, RAM and the mapped blocks)";
    s += " " + Hex32(*v);
  }
  return s;
}

std::string Monitor::Poke(const Words& a) {
  // A wrong number of arguments leaves both empty, so the single test below also covers the count.
  const auto addr = a.size() == 2 ? Number(a[0]) : std::nullopt;
  const auto value = a.size() == 2 ? Number(a[1]) : std::nullopt;
  if (!addr || !value || *addr % 4) return Usage(current_->usage);
  if (!WriteWord(session_, *addr, *value)) return "error: nothing at " + Hex32(*addr) + " to write";
  return "ok " + Hex32(*addr) + " <- " + Hex32(*value);
}

std::string Monitor::Regs(const Words& a) {
  if (a.size() != 1) return Usage(current_->usage);
  Device* device = nullptr;
  std::string names;
  for (Device* d : session_.GetBoard().GetBus().Devices()) {
    if (d->Name() == a[0]) device = d;
    // Collected over all devices for the error message, which offers only blocks that have named
    // registers.
    if (!d->RegisterNames().empty()) names += (names.empty() ? "" : ", ") + d->Name();
  }
  if (!device || device->RegisterNames().empty())
    return "error: no register block " + Quote(a[0]) + " with named registers; accepted: " + names;
  std::string s = "ok " + device->Name() + ":";
  for (const RegisterName& r : device->RegisterNames())
    s += std::string(" ") + r.name + "=" + (r.read_changes ? "(not read: a read has an effect)" : Hex32(device->Read(r.offset, 4)));
  return s;
}

std::string Monitor::PauseOrContinue(const Words& a) {
  if (!a.empty()) return Usage(current_->usage);
  const bool pause = std::string(current_->name) == "pause";
  // main's loop polls the monitor before it tests Paused(), so a pause takes hold before the next
  // slice.
  control_.Pause(pause);
  return std::string("ok ") + (pause ? "paused" : "running") + " at " + FormatTime(session_.Now());
}

std::string Monitor::StepFor(const Words& a) {
  const auto t = a.size() == 1 ? ParseDuration(a[0]) : std::nullopt;
  if (!t) return Usage(current_->usage);
  // Pausing first makes the run loop hold once the step is over. The step itself runs here, inside
  // Poll, and the answer follows when it has ended.
  control_.Pause(true);
  if (!session_.RunFor(*t)) return "error: " + session_.StopReason();
  return "ok paused at " + FormatTime(session_.Now());
}

std::string Monitor::Speed(const Words& a) {
  const auto x = a.size() == 1 ? RunControl::ParseSpeed(a[0]) : std::nullopt;
  if (!x) return Usage(current_->usage);
  control_.SetSpeed(*x);
  return "ok speed " + RunControl::SpeedName(*x);
}

std::string Monitor::Trace(const Words& a) {
  if (a.size() != 2 || (a[1] != "on" && a[1] != "off")) return Usage(current_->usage);
  std::string error;
  if (!SetTrace(session_.GetBoard(), a[0], a[1] == "on", error)) return "error: " + error;
  return "ok trace " + a[0] + " " + a[1];
}

std::string Monitor::Save(const Words& a) {
  if (a.size() != 1) return Usage(current_->usage);
  std::string error;
  const auto dir = StateDir::Open(a[0], error);
  // Either call leaves its reason in error, and the order keeps an unopened folder from being
  // dereferenced.
  if (!dir || !session_.GetBoard().SaveState(*dir, error)) return "error: " + error;
  return "ok saved to " + a[0];
}

}  // namespace board
