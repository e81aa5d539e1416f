#include "session.h"

#include <filesystem>

#include "engine/host_engine.h"

namespace board {

namespace {
// The failure bits of boardcheck's failure registry, as its failure window names them.
constexpr const char* kFailureNames[] = {"HSE_ERROR", "PLL_ERROR", "LSE_ERROR", "HSE2_ERROR", "RTC_WAIT1_ERROR",
                                         "RTC_WAIT2_ERROR"};

bool EndsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}
}  // namespace

Session::~Session() = default;

std::unique_ptr<Session> Session::Create(const SessionOptions& o, std::string& error) {
  std::unique_ptr<Session> s(new Session);
  FaultSet faults;
  for (const std::string& f : o.faults)
    if (!faults.Add(f)) {
      error = "unknown fault \"" + f + "\"; accepted: " + FaultSet::KnownNames();
      return nullptr;
    }
  const bool is_elf = EndsWith(o.program, ".elf");
  std::string engine = o.engine.empty() ? (is_elf ? "arm" : "host") : o.engine;
  if (engine != "host" && engine != "arm") {
    error = "unknown engine \"" + engine + "\"; accepted: host, arm";
    return nullptr;
  }
  if (engine == "arm") {
    error = "the ARM engine is not part of this build yet; use --engine host with a program name";
    return nullptr;
  }
  if (is_elf) {
    error = "the host engine runs host-built programs; give a program name (boardcheck, ...), not " + o.program;
    return nullptr;
  }
  // Any host-built program beside boardsim runs; the shipped ones are named in the message.
  const std::string path = (std::filesystem::path(o.program_dir) / (o.program + ".so")).string();
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    error = "unknown program \"" + o.program +
            "\"; accepted: boardcheck, boardcheck-func, pixelshow, Ethernet, arincloop or path/to/NAME.elf";
    return nullptr;
  }
  if (o.state_dir) {
    s->state_ = StateDir::Open(*o.state_dir, error);
    if (!s->state_) return nullptr;
  }
  s->board_ = std::make_unique<Board>(faults);
  s->board_->Log().SetStrict(o.strict);
  if (s->state_ && !s->board_->LoadState(*s->state_, error)) return nullptr;
  s->program_ = SharedObjectProgram::Load(path, error);
  if (!s->program_) return nullptr;
  s->engine_ = std::make_unique<HostEngine>(*s->board_, *s->program_);
  return s;
}

bool Session::RunFor(SimTime span) {
  if (!stop_reason_.empty()) return false;
  const SimTime end = Now() + span;
  // Slices keep a strict failure close to where it happened.
  while (Now() < end) {
    engine_->RunUntil(std::min(end, Now() + Millis(10)));
    const std::string& strict = board_->Log().StrictFailure();
    if (!strict.empty()) {
      stop_reason_ = "firmware error at " + FormatTime(Now()) + ": " + strict;
      return false;
    }
    const std::string stopped = engine_->Stopped();
    if (!stopped.empty()) {
      stop_reason_ = stopped;
      return false;
    }
  }
  return true;
}

bool Session::SaveState(std::string& error) { return !state_ || board_->SaveState(*state_, error); }

std::string Session::Failures() {
  const auto bits = engine_->ReadSymbol("Error");
  if (!bits) return "-";
  if (*bits == 0) return "none";
  std::string s;
  for (unsigned i = 0; i < std::size(kFailureNames); i++)
    if (*bits & (1u << i)) s += (s.empty() ? "" : ", ") + std::string(kFailureNames[i]);
  return s;
}

std::string Session::Status() {
  // The first few resets by cause and time; a long run of them is counted.
  constexpr size_t kListed = 4;
  const auto& all = board_->Resets();
  const size_t n = all.size();
  std::string resets;
  for (size_t i = 0; i < n && i < kListed; i++)
    resets += (resets.empty() ? "" : ", ") + all[i].cause + " at " + FormatTime(all[i].at);
  if (n > kListed) resets += ", ... last " + all.back().cause + " at " + FormatTime(all.back().at);
  return "simulated time: " + FormatTime(Now()) + "; resets: " + (n ? std::to_string(n) + " (" + resets + ")" : "none") +
         "; failures: " + Failures();
}

}  // namespace board
