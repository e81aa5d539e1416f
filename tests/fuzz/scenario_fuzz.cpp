// Scenario files as anyone may write them: parsing either accepts the file
// or gives one message naming the file and a line of it, never crashes or
// runs anything. The same bytes as a web page's message: a call of an action
// or a one-line reason of bounded length, never an exception.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "boardsim/catalogue/web_messages.h"
#include "boardsim/scenario.h"
#include "boardsim/session.h"
#include "fuzz_check.h"

namespace {

board::Session& TheSession() {
  static std::unique_ptr<board::Session> session = [] {
    board::SessionOptions o;
    o.program_dir = BOARD_BIN_DIR;
    std::string error;
    auto s = board::Session::Create(o, error);
    FUZZ_CHECK(s != nullptr, "%s", error.c_str());
    return s;
  }();
  return *session;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  board::Session& session = TheSession();
  const board::SimTime before = session.Now();
  const std::string text(reinterpret_cast<const char*>(data), size);
  size_t lines = 1;
  for (char c : text) lines += c == '\n';
  board::ScenarioRunner runner(session);
  std::string error;
  if (!runner.Parse(text, "fuzz.scn", error)) {
    FUZZ_CHECK(error.rfind("fuzz.scn:", 0) == 0, "message without the file: %s", error.c_str());
    const long line = std::strtol(error.c_str() + 9, nullptr, 10);
    FUZZ_CHECK(line >= 1 && static_cast<size_t>(line) <= lines, "line %ld of %zu: %s", line, lines, error.c_str());
    FUZZ_CHECK(error.find('\n') == std::string::npos, "message of more than one line: %s", error.c_str());
  }
  FUZZ_CHECK(session.Now() == before, "parsing ran the board");
  std::string why;
  try {
    if (!board::ParseWebMessage(text, why)) {
      FUZZ_CHECK(why.find('\n') == std::string::npos, "web reason of more than one line: %s", why.c_str());
      FUZZ_CHECK(why.size() < 1024, "web reason of %zu bytes", why.size());
    }
  } catch (const std::exception& e) {
    FUZZ_CHECK(false, "the web message parser threw: %s", e.what());
  }
  return 0;
}
