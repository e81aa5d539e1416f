/*
 * Checks trace names, switches the matching tracer kinds or bus watches on a board, and sends the
 * trace lines to a file or stderr. Names pass through two stages: ParseTraceOption has no board at
 * hand, so it takes "bus:" with any text after it, and SetTrace later looks that part up among the
 * board's devices. Start applies the stored names through SetTrace and installs the sink after the
 * last of them has succeeded.
 */
#include "trace_front.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "options.h"

namespace board {

namespace {
// Case is ignored, and an exact name wins over prefixes: with blocks UART1 and UART10, "uart1"
// gives the first alone while "uart" gives both. An empty name matches nothing by prefix.
std::vector<Device*> BusParts(Board& board, std::string_view name) {
  auto upper = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  };
  const std::string want = upper(std::string(name));
  std::vector<Device*> exact, prefix;
  for (Device* d : board.GetBus().Devices()) {
    const std::string n = upper(d->Name());
    if (n == want)
      exact.push_back(d);
    else if (!want.empty() && n.rfind(want, 0) == 0)
      prefix.push_back(d);
  }
  return exact.empty() ? prefix : exact;
}

std::string BusPartNames(Board& board) {
  std::string s;
  for (Device* d : board.GetBus().Devices()) s += (s.empty() ? "" : ", ") + d->Name();
  return s;
}
}  // namespace

bool ParseTraceOption(const std::string& name, const std::string& value, Options& out, std::string& error) {
  size_t from = 0;
  for (;;) {
    const size_t comma = value.find(',', from);
    const std::string what = value.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
    TraceKind kind;
    const bool bus = what.rfind("bus:", 0) == 0 && what.size() > 4;
    if (!bus && !Tracer::KindByName(what, kind)) {
      error = "unknown trace \"" + what + "\" for --trace; accepted: " + kTraceKinds + ", comma-separated";
      return false;
    }
    // Names ahead of a bad one are already stored when the parse fails.
    out.trace.push_back(what);
    if (comma == std::string::npos) return true;
    from = comma + 1;
  }
}

bool SetTrace(Board& board, std::string_view what, bool on, std::string& error) {
  TraceKind kind;
  if (Tracer::KindByName(what, kind)) {
    board.Trace().Enable(kind, on);
    return true;
  }
  if (what.rfind("bus:", 0) == 0) {
    const std::vector<Device*> parts = BusParts(board, what.substr(4));
    if (parts.empty()) {
      error = "no register block \"" + std::string(what.substr(4)) + "\" for bus:PART; accepted: " + BusPartNames(board);
      return false;
    }
    for (Device* d : parts) board.GetBus().Watch(*d, on);
    return true;
  }
  error = "unknown trace \"" + std::string(what) + "\"; accepted: " + kTraceKinds;
  return false;
}

std::unique_ptr<TraceFront> TraceFront::Start(const Options& options, Board& board, std::string& error) {
  std::unique_ptr<TraceFront> f(new TraceFront(board));
  if (options.trace_file) {
    f->file_ = std::fopen(options.trace_file->c_str(), "w");
    if (!f->file_) {
      error = "cannot write the trace file " + *options.trace_file + ": " + std::strerror(errno);
      return nullptr;
    }
  }
  // An early return destroys f, whose destructor closes the file.
  for (const std::string& what : options.trace)
    if (!SetTrace(board, what, true, error)) return nullptr;
  std::FILE* out = f->file_ ? f->file_ : stderr;
  // The sink holds the bare FILE pointer, so it must not run after the file is closed.
  board.Trace().SetSink([out](const std::string& line) {
    std::fputs(line.c_str(), out);
    std::fputc('\n', out);
  });
  return f;
}

TraceFront::~TraceFront() {
  // The sink goes before fclose, or a later trace line would write to a closed file.
  board_.Trace().SetSink(nullptr);
  if (file_) std::fclose(file_);
}

}  // namespace board
