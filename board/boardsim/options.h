// boardsim's command line.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "core/sim_time.h"
#include "session.h"

namespace board {

struct Options {
  SessionOptions session;
  std::optional<std::string> script;
  std::optional<SimTime> run_for;
  std::optional<bool> realtime;  // unset: pace only interactive runs
  bool help = false;
};

// false with a one-line message naming the value and the accepted forms.
bool ParseOptions(const std::vector<std::string>& args, Options& out, std::string& error);
const char* Usage();

}  // namespace board
