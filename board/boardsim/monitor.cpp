#include "monitor.h"

#include <poll.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "engine/arm_engine.h"
#include "options.h"
#include "trace_front.h"

namespace board {

namespace {
constexpr const char* kOwnCommands[] = {
    "peek ADDR|SYMBOL [N]",  "poke ADDR VALUE", "regs PART", "pause",     "continue", "step TIME",
    "speed X|max",    "trace WHAT on|off", "save DIR",  "help"};
constexpr unsigned kMaxPeekWords = 64;

std::optional<uint32_t> Number(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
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
  if (auto* arm = dynamic_cast<ArmEngine*>(&s.GetEngine())) {
    uint8_t b[4];
    if (arm->ReadMemory(addr, 4, b)) return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
  }
  if (!s.GetBoard().GetBus().Find(addr)) return std::nullopt;
  return s.GetBoard().GetBus().Read(addr, 4);
}

bool WriteWord(Session& s, uint32_t addr, uint32_t value) {
  if (auto* arm = dynamic_cast<ArmEngine*>(&s.GetEngine())) {
    const uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    uint8_t probe[4];
    if (arm->ReadMemory(addr, 4, probe)) return arm->WriteMemory(addr, 4, b);
  }
  if (!s.GetBoard().GetBus().Find(addr)) return false;
  s.GetBoard().GetBus().Write(addr, value, 4);
  return true;
}
}  // namespace

bool ParseMonitorOption(const std::string& value, Options& out, std::string& error) {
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
    if (!tcp_->Connected()) input_.clear();
  } else if (stdin_open_) {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (::poll(&p, 1, 0) > 0) {
      char buf[4096];
      const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
      if (n > 0) input_.append(buf, static_cast<size_t>(n));
      else if (n == 0) stdin_open_ = false;
    }
  }
  for (size_t nl; (nl = input_.find('\n')) != std::string::npos;) {
    std::string line = input_.substr(0, nl);
    input_.erase(0, nl + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    Answer(Execute(line));
  }
}

std::string Monitor::Execute(const std::string& line) {
  std::string split_error;
  const auto words = SplitWords(line, split_error);
  if (!words) return "error: " + split_error;
  if (words->empty()) return "error: empty command; help lists the commands";
  const std::string& cmd = words->front();
  const std::vector<std::string> a(words->begin() + 1, words->end());
  Board& board = session_.GetBoard();
  auto usage = [](const char* form) { return std::string("error: expected: ") + form; };

  if (cmd == "help") {
    if (!a.empty()) return usage("help");
    std::string s = "ok commands:";
    for (const char* c : kOwnCommands) s += std::string(" ") + c + ";";
    return s + " and every scenario command: " + runner_.CommandList();
  }
  if (cmd == "peek") {
    const auto addr = a.empty() ? std::nullopt : Number(a[0]);
    const auto n = a.size() == 2 ? Number(a[1]) : std::optional<uint32_t>(1);
    // A variable of the program by name (either engine): its bytes as it holds them.
    if (!a.empty() && a.size() <= 2 && !addr && !a[0].empty() && !std::isdigit(static_cast<unsigned char>(a[0][0]))) {
      const auto bytes = session_.GetEngine().ReadSymbolBytes(a[0]);
      if (!bytes) return "error: the program has no variable " + a[0] + "; peek ADDR|SYMBOL [N]";
      std::string s = "ok " + a[0] + ":";
      for (size_t i = 0; i + 4 <= bytes->size() && i / 4 < (n ? *n : 1); i += 4)
        s += " " + Hex32(uint32_t{(*bytes)[i]} | uint32_t{(*bytes)[i + 1]} << 8 | uint32_t{(*bytes)[i + 2]} << 16 |
                         uint32_t{(*bytes)[i + 3]} << 24);
      return bytes->size() < 4 ? s + " " + HexBytes(*bytes) : s;
    }
    if (a.empty() || a.size() > 2 || !addr || !n || *n == 0 || *n > kMaxPeekWords || *addr % 4)
      return usage("peek ADDR|SYMBOL [N] (a word-aligned address such as 0x20000100 or a variable such as TickCnt, "
                   "N words 1-64)");
    std::string s = "ok " + Hex32(*addr) + ":";
    for (uint32_t i = 0; i < *n; i++) {
      const auto v = ReadWord(session_, *addr + 4 * i);
      if (!v) return "error: nothing at " + Hex32(*addr + 4 * i) + " (peek reads flash, RAM and the mapped blocks)";
      s += " " + Hex32(*v);
    }
    return s;
  }
  if (cmd == "poke") {
    const auto addr = a.size() == 2 ? Number(a[0]) : std::nullopt;
    const auto value = a.size() == 2 ? Number(a[1]) : std::nullopt;
    if (!addr || !value || *addr % 4) return usage("poke ADDR VALUE (a word-aligned address, a 32-bit value)");
    if (!WriteWord(session_, *addr, *value)) return "error: nothing at " + Hex32(*addr) + " to write";
    return "ok " + Hex32(*addr) + " <- " + Hex32(*value);
  }
  if (cmd == "regs") {
    if (a.size() != 1) return usage("regs PART (a register block such as UART1, PORTA, RST_CLK)");
    Device* device = nullptr;
    std::string names;
    for (Part* p : board.Parts().Parts())
      if (auto* d = dynamic_cast<Device*>(p)) {
        if (d->Name() == a[0]) device = d;
        if (!d->RegisterNames().empty()) names += (names.empty() ? "" : ", ") + d->Name();
      }
    if (!device || device->RegisterNames().empty())
      return "error: no register block \"" + a[0] + "\" with named registers; accepted: " + names;
    std::string s = "ok " + device->Name() + ":";
    for (const RegisterName& r : device->RegisterNames())
      s += std::string(" ") + r.name + "=" + (r.read_changes ? "(not read: a read has an effect)" : Hex32(device->Read(r.offset, 4)));
    return s;
  }
  if (cmd == "pause" || cmd == "continue") {
    if (!a.empty()) return usage(cmd.c_str());
    control_.Pause(cmd == "pause");
    return "ok " + std::string(cmd == "pause" ? "paused" : "running") + " at " + FormatTime(session_.Now());
  }
  if (cmd == "step") {
    const auto t = a.size() == 1 ? ParseDuration(a[0]) : std::nullopt;
    if (!t) return usage((std::string("step TIME (") + kDurationForms + ")").c_str());
    control_.Pause(true);
    if (!session_.RunFor(*t)) return "error: " + session_.StopReason();
    return "ok paused at " + FormatTime(session_.Now());
  }
  if (cmd == "speed") {
    const auto x = a.size() == 1 ? RunControl::ParseSpeed(a[0]) : std::nullopt;
    if (!x) return usage((std::string("speed X|max (") + RunControl::kSpeedForms + ")").c_str());
    control_.SetSpeed(*x);
    return "ok speed " + RunControl::SpeedName(*x);
  }
  if (cmd == "trace") {
    if (a.size() != 2 || (a[1] != "on" && a[1] != "off"))
      return usage((std::string("trace WHAT on|off (WHAT: ") + kTraceKinds + ")").c_str());
    std::string error;
    if (!SetTrace(board, a[0], a[1] == "on", error)) return "error: " + error;
    return "ok trace " + a[0] + " " + a[1];
  }
  if (cmd == "save") {
    if (a.size() != 1) return usage("save DIR (a folder for the non-volatile parts' files)");
    std::string error;
    const auto dir = StateDir::Open(a[0], error);
    if (!dir || !board.SaveState(*dir, error)) return "error: " + error;
    return "ok saved to " + a[0];
  }
  if (runner_.Find(cmd)) {
    std::string result;
    switch (runner_.RunLine(line, result)) {
      case ScenarioRunner::LineResult::kHeld: return "ok";
      case ScenarioRunner::LineResult::kBadInput: return "error: " + result;
      case ScenarioRunner::LineResult::kFailed: return "failed: " + result;
    }
  }
  std::string accepted;
  for (const char* c : kOwnCommands) accepted += std::string(accepted.empty() ? "" : ", ") + c;
  return "error: unknown command \"" + cmd + "\"; accepted: " + accepted + " and the scenario commands (help lists them)";
}

}  // namespace board
