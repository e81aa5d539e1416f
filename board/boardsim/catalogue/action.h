// The catalogue of actions: every input a scenario line, a web message, a
// start-up option or a terminal key can give, and every expectation a
// scenario can check, is one record. The usage lines of `--help` and the
// README, the checks of each argument and the messages about bad values come
// from the records, so the front-ends cannot disagree. A new command is one
// record.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "arg.h"

namespace board {

class Session;
class ScenarioRunner;
struct BoardConfig;
using Words = std::vector<std::string>;

struct Action {
  std::string name = {};
  std::vector<Arg> args = {};
  // Lines as the README's command table shows them (the first beside the usage).
  std::string help = {};
  // Checks of the whole call past each argument's own (one argument against
  // another, what the board has plugged); empty when it may be given.
  // Without a session (an option, a message before it is given) the board's checks are left out.
  std::function<std::string(Session*, const Words&)> check = {};
  // Gives the input now and returns at once: web page, terminal keys, time-0
  // options. Empty for expectations.
  std::function<std::string(Session&, const Words&)> give = {};
  // A scenario line: gives the input and runs until it is given in full, or
  // checks the expectation; empty string when it held. Empty: `give`.
  std::function<std::string(ScenarioRunner&, const Words&)> run = {};
  // Start-up options that are this action at time 0 and decide what the board
  // is built with (a fault at power-on, the sensors' first readings).
  std::function<void(BoardConfig&, const Words&)> configure = {};
  // Set when the usage line cannot be told from the arguments alone.
  std::string usage = {};
  // Arguments a line must have at least (default: the ones not optional).
  int min_args = -1;

  bool Expectation() const { return !give; }
  // Whether a web message or an option can give it.
  bool Input() const { return static_cast<bool>(give); }
};

// "name ARG [OPTIONAL]".
std::string UsageOf(const Action& action);
// The arguments' count and each argument, then `check`; empty when the call is good.
std::string CheckCall(Session* session, const Action& action, const Words& args);

// The inputs every front-end gives (buttons, encoder, PS/2, UART far end,
// loop-backs, sensors, faults, reset ...), in the order --help lists them.
const std::vector<Action>& InputActions();
const Action* FindInput(std::string_view name);
// Checks the call against the board and gives it now: empty when given, else
// why not. The web page, the time-0 options and the terminal keys give inputs
// this way (e.g. Give(session, "press", {"UP"})).
std::string Give(Session& session, const Action& input, const Words& args);

// The command table as README.md and --help show it: usage padded to
// `usage_width`, then the help lines.
std::string CommandTable(const std::vector<const Action*>& actions, size_t usage_width = 35);

}  // namespace board
