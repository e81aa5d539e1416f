/*
 * Streams the levels of the chosen probes to a text file while the simulation runs. Start checks
 * the names, writes the header and the first levels, then hooks one listener to each probe. The
 * listeners append changes through the shared stream, with time lines added by Stamp, until Finish
 * closes it.
 */
#include "vcd_recorder.h"

#include <cerrno>
#include <cstring>

#include "catalogue/quote.h"

namespace board {

namespace {
// VCD identifiers: printable ASCII from '!' on, more characters when needed.
std::string IdOf(size_t n) {
  // Digits in base 94, lowest first: 0 gives !, 93 gives ~, and 94 gives ! followed by a double
  // quote.
  std::string id;
  do {
    id += static_cast<char>('!' + n % 94);
    n /= 94;
  } while (n);
  return id;
}

// Multiplying before dividing keeps the part of a tick count below one microsecond.
uint64_t Nanos(SimTime t) { return t * 1000 / kTicksPerUs; }
}  // namespace

std::unique_ptr<VcdRecorder> VcdRecorder::Start(Board& board, const std::string& path,
                                                const std::vector<std::string>& probes, std::string& error) {
  if (probes.empty()) {
    error = "--vcd " + path + " records nothing: name the pins or nets with --probe NAME (" + board.ProbeNames() + ")";
    return nullptr;
  }
  // Names are checked before the file is opened, so a misspelt probe does not truncate an existing
  // recording.
  for (const std::string& p : probes)
    if (!board.ProbeLevel(p)) {
      error = "unknown probe " + Quote(p) + "; accepted: " + board.ProbeNames();
      return nullptr;
    }
  std::unique_ptr<VcdRecorder> r(new VcdRecorder(path));
  r->s_ = std::make_shared<Stream>(Stream{board.GetClock(), {}, {}});
  Stream& s = *r->s_;
  s.out.open(path, std::ios::out | std::ios::trunc);
  if (!s.out) {
    error = "cannot write " + path + " for --vcd: " + std::strerror(errno) + "; choose a writable file";
    return nullptr;
  }
  s.out << "$version boardsim logic analyzer $end\n$timescale 1 ns $end\n$scope module board $end\n";
  for (size_t i = 0; i < probes.size(); i++) {
    s.ids.push_back(IdOf(i));
    s.out << "$var wire 1 " << s.ids[i] << " " << probes[i] << " $end\n";
  }
  s.out << "$upscope $end\n$enddefinitions $end\n";
  s.Stamp();
  s.out << "$dumpvars\n";
  for (size_t i = 0; i < probes.size(); i++) s.out << (*board.ProbeLevel(probes[i]) ? '1' : '0') << s.ids[i] << "\n";
  s.out << "$end\n";
  // Listeners come last, so no change can land inside the header or the first dump.
  for (size_t i = 0; i < probes.size(); i++)
    board.WatchProbe(probes[i], [stream = r->s_, i](bool level) { stream->Change(i, level); });
  return r;
}

VcdRecorder::~VcdRecorder() {
  std::string ignored;
  Finish(ignored);
}

void VcdRecorder::Stream::Stamp() {
  const SimTime now = clock.Now();
  // Changes at the same tick share one time line; the initial all-ones value lets time 0 be
  // written too.
  if (now == stamped) return;
  stamped = now;
  out << "#" << Nanos(now) << "\n";
}

void VcdRecorder::Stream::Change(size_t probe, bool level) {
  if (finished) return;
  Stamp();
  out << (level ? '1' : '0') << ids[probe] << "\n";
}

bool VcdRecorder::Finish(std::string& error) {
  Stream& s = *s_;
  if (s.finished) return true;
  s.Stamp();  // the end of the recording
  s.finished = true;
  s.out.flush();
  if (!s.out) {
    error = "writing " + path_ + " for --vcd failed (disk full?)";
    return false;
  }
  s.out.close();
  return true;
}

}  // namespace board
