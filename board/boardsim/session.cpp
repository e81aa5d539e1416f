/*
 * Builds a run from its options and then moves its simulated time on. Create first checks the
 * faults, the PS/2 plug, the start actions and the program's path, then opens the state folder and
 * the card, builds the board, loads the saved state, sets an engine on the board and gives the
 * remaining start actions. A failing stage returns nullptr, and whatever was built by then goes
 * with the half-made session. Later RunFor drives the engine and keeps the first reason to stop,
 * while Status and Failures read the board and the engine for the report.
 */
#include "session.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "engine/arm_engine.h"
#include "engine/host_engine.h"
#include "catalogue/action.h"
#include "catalogue/quote.h"
#include "input_commands.h"
#include "models/sd_card.h"

namespace board {

namespace {
// The failure bits of boardcheck's failure registry, as its failure window names them.
constexpr const char* kFailureNames[] = {"HSE_ERROR", "PLL_ERROR", "LSE_ERROR", "HSE2_ERROR", "RTC_WAIT1_ERROR",
                                         "RTC_WAIT2_ERROR"};

// The card in the microSD socket: --sd FILE, else STATE/sdcard.img, else none.
// A missing file is made; an existing one is checked against the card type.
bool OpenSdCard(const SessionOptions& o, const std::optional<std::string>& state_dir, BoardConfig& config,
                std::string& error) {
  const auto type = ParseSdType(o.sd_type);
  if (!type) {
    error = "unknown SD card type \"" + o.sd_type + "\"; accepted: " + kSdTypeNames;
    return false;
  }
  // Set before the path is settled, so the type is in the config even when the socket stays empty.
  config.sd_type = *type;
  std::string path;
  if (o.sd_image)
    path = *o.sd_image;
  else if (state_dir)
    path = (std::filesystem::path(*state_dir) / "sdcard.img").string();
  else
    return true;
  // Every type but SDHC is held to the 2 GiB limit; an image of exactly 2 GiB still passes.
  const bool standard = *type != SdType::kSdhc;
  constexpr uint64_t k2G = 2ull << 30, k4G = 4ull << 30;
  std::error_code ec;
  const bool exists = std::filesystem::exists(path, ec);
  // Judges the file's own size when it exists and the requested size when it would be made, so an
  // oversized request is refused before a file is created.
  const uint64_t size = exists ? std::filesystem::file_size(path, ec) : o.sd_size;
  if (standard && size > k2G) {
    error = "the SD image " + path + " has " + std::to_string(size) + " bytes, past the 2 GiB a " + o.sd_type +
            " card holds; give --sd-type sdhc or a smaller image";
    return false;
  }
  std::shared_ptr<SdImage> image = exists ? SdImage::Open(path, error) : SdImage::Create(path, o.sd_size, error);
  if (!image) return false;
  if (image->Size() > k4G)
    std::fprintf(stderr, "boardsim: warning: the SD image %s is larger than 4 GiB; the firmware reaches only its first 4 GiB\n",
                 path.c_str());
  config.sd_image = std::move(image);
  return true;
}

bool EndsWith(const std::string& s, const std::string& suffix) {
  // The length is compared first, because the subtraction would wrap round for a suffix longer
  // than s.
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}
}  // namespace

// Members are destroyed in reverse order of declaration, so the engine goes before the program and
// the board it was built on. Keep that order in the class.
Session::~Session() = default;

std::unique_ptr<Session> Session::Create(const SessionOptions& o, std::string& error) {
  // The constructor is private, so make_unique cannot be used here.
  std::unique_ptr<Session> s(new Session);
  FaultSet faults;
  for (const std::string& f : o.faults)
    if (!faults.Add(f)) {
      error = "--fault: unknown fault " + Quote(f) + "; accepted: " + FaultSet::KnownNames();
      return nullptr;
    }
  const std::optional<Ps2Plug> ps2 = ParsePs2Plug(o.ps2);
  if (!ps2) {
    error = "--ps2: unknown PS/2 device " + Quote(o.ps2) + "; accepted: keyboard, mouse, none";
    return nullptr;
  }
  // The actions at time 0: those that decide what the board is built with, then the rest once it is.
  std::vector<std::pair<const Action*, Words>> later;
  // Works on a copy, so the caller's options stay as they are. Faults and plug are filled in
  // before the start actions run, so a configure action sees them and has the last word.
  BoardConfig config = o.board;
  config.faults = faults;
  config.ps2 = *ps2;
  for (const Words& call : o.start) {
    const Action* action = call.empty() ? nullptr : FindInput(call.front());
    const Words args(call.begin() + (call.empty() ? 0 : 1), call.end());
    // The session is not ready yet, so the check gets a null one.
    const std::string problem = action ? CheckCall(nullptr, *action, args) : "no such action";
    if (!problem.empty()) {
      error = OneLine((call.empty() ? std::string() : call.front()) + ": " + problem);
      return nullptr;
    }
    // A configure action changes what the board is built from and has to run before the Board is
    // made. The others need a live session and wait in later, in the order given.
    if (action->configure)
      action->configure(config, args);
    else
      later.emplace_back(action, args);
  }
  const bool is_elf = EndsWith(o.program, ".elf");
  // An empty engine follows the program: boardcheck.elf gives arm, boardcheck gives host. A plain
  // name with arm asked for is looked up through ArmImagePath, while an .elf with host is refused
  // below.
  std::string engine = o.engine.empty() ? (is_elf ? "arm" : "host") : o.engine;
  if (engine != "host" && engine != "arm") {
    error = "unknown engine " + Quote(engine) + "; accepted: host, arm";
    return nullptr;
  }
  if (is_elf && engine == "host") {
    error = "the host engine runs host-built programs; give a program name (boardcheck, ...), not " + o.program;
    return nullptr;
  }
  std::string path;
  std::error_code ec;
  if (engine == "arm") {
    // An image by path, or NAME.elf of the ARM build.
    path = is_elf ? o.program : ArmImagePath(o.program);
    if (!std::filesystem::exists(path, ec)) {
      // An .elf name without a folder may be meant as a program name, so the message also offers
      // that form: for boardcheck.elf it is --engine arm boardcheck.
      const bool bare = is_elf && o.program.find('/') == std::string::npos;
      error = is_elf ? "cannot find the ARM image " + path +
                           (bare ? "; a program name runs its image of the ARM build: --engine arm " +
                                       std::filesystem::path(o.program).stem().string()
                                 : std::string())
                     : "no ARM image " + path + "; build the ARM images with cmake --build --preset arm"
                       " (or set BOARDSIM_ARM_DIR to the folder holding " + o.program + ".elf)";
      return nullptr;
    }
  } else {
    // Any host-built program beside boardsim runs; the shipped ones are named in the message.
    path = (std::filesystem::path(o.program_dir) / (o.program + ".so")).string();
    if (!std::filesystem::exists(path, ec)) {
      error = "unknown program \"" + o.program +
              "\"; accepted: boardcheck, boardcheck-func, pixelshow, Ethernet, arincloop or path/to/NAME.elf";
      return nullptr;
    }
  }
  if (o.state_dir) {
    s->state_ = StateDir::Open(*o.state_dir, error);
    if (!s->state_) return nullptr;
  }
  if (!OpenSdCard(o, s->state_ ? std::optional<std::string>(*o.state_dir) : std::nullopt, config, error))
    return nullptr;
  // stem drops folder and extension, so boardcheck-func and out/boardcheck-func.elf both turn this
  // on.
  config.func_board = std::filesystem::path(o.program).stem() == "boardcheck-func";
  s->board_ = std::make_unique<Board>(config);
  s->board_->Log().SetStrict(o.strict);
  // Comes after the board is built and before the start actions are given, so those act on the
  // restored state.
  if (s->state_ && !s->board_->LoadState(*s->state_, error)) return nullptr;
  if (engine == "arm") {
    s->engine_ = ArmEngine::Load(*s->board_, path, error);
  } else {
    s->program_ = SharedObjectProgram::Load(path, error);
    // The engine is built on a reference to the program, so the session has to keep program_ for
    // as long as the engine lives.
    if (s->program_) s->engine_ = std::make_unique<HostEngine>(*s->board_, *s->program_);
  }
  if (!s->engine_) return nullptr;
  for (const auto& [action, args] : later) {
    // The words were checked before, but an action can still fail on the live board, and that ends
    // the creation too.
    const std::string failed = Give(*s, *action, args);
    if (!failed.empty()) {
      error = action->name + ": " + OneLine(failed);
      return nullptr;
    }
  }
  return s;
}

// After a stop each further call returns false at once and no time passes. Otherwise a span of 25
// ms is run in slices ending at 10, 20 and 25 ms, with both stop checks after each slice.
bool Session::RunFor(SimTime span) {
  if (!stop_reason_.empty()) return false;
  const SimTime end = Now() + span;
  // Slices keep a strict failure close to where it happened.
  while (Now() < end) {
    engine_->RunUntil(std::min(end, Now() + Millis(10)));
    // Asked before the engine's own stop, so a strict failure is the reason given when both happen
    // in one slice.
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

// Without a state folder there is nothing to save, which counts as success.
bool Session::SaveState(std::string& error) { return !state_ || board_->SaveState(*state_, error); }

std::string Session::Failures() {
  // Reads the program's variable named Error, where bit i stands for entry i of kFailureNames. The
  // value 5 has bits 0 and 2 set and gives HSE_ERROR, LSE_ERROR.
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
  // With 7 resets the first four are listed and the seventh follows the dots; the full count
  // stands before the bracket.
  if (n > kListed) resets += ", ... last " + all.back().cause + " at " + FormatTime(all.back().at);
  return "simulated time: " + FormatTime(Now()) + "; resets: " + (n ? std::to_string(n) + " (" + resets + ")" : "none") +
         "; failures: " + Failures();
}

}  // namespace board
