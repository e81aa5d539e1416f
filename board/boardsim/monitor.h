// The monitor: commands while the board runs, one answer line each, on
// boardsim's stdin/stdout or a TCP port (one client at a time). It takes
// every scenario command (actions and expectations, run now) and its own:
// peek, poke, regs, pause, continue, step, speed, trace, save, help.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "run_control.h"
#include "scenario.h"
#include "session.h"
#include "tcp_port.h"

namespace board {

struct Options;

inline constexpr const char* kMonitorValues = "stdio or tcp:[ADDR:]PORT";
bool ParseMonitorOption(const std::string& value, Options& out, std::string& error);

class Monitor {
 public:
  // nullptr and one line when the port cannot be opened.
  static std::unique_ptr<Monitor> Start(const std::string& spec, Session& session, RunControl& control,
                                        std::string& error);
  ~Monitor();
  Monitor(const Monitor&) = delete;
  Monitor& operator=(const Monitor&) = delete;

  // Reads what arrived and answers each whole line.
  void Poll();
  // One command, its answer line (without the newline).
  std::string Execute(const std::string& line);

 private:
  Monitor(Session& session, RunControl& control);
  void Answer(const std::string& line);
  struct Command;
  static const std::vector<Command>& Commands();
  using Words = std::vector<std::string>;
  std::string Help(const Words& args);
  std::string Peek(const Words& args);
  std::string Poke(const Words& args);
  std::string Regs(const Words& args);
  std::string PauseOrContinue(const Words& args);
  std::string StepFor(const Words& args);
  std::string Speed(const Words& args);
  std::string Trace(const Words& args);
  std::string Save(const Words& args);

  Session& session_;
  RunControl& control_;
  ScenarioRunner runner_;
  std::unique_ptr<TcpPort> tcp_;  // nullptr: stdio
  bool stdin_open_ = true;
  std::string input_;
  const Command* current_ = nullptr;  // the command being run, for its usage line
};

}  // namespace board
