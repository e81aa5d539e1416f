// Scenario files: one command a line, '#' starts a comment. Every line is
// checked before anything runs; a bad line is reported with its number and
// the accepted forms. Front-ends add their own commands to the table.
#pragma once
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/listeners.h"
#include "session.h"

namespace board {

// The words of a line: bare words, or "quoted text" with \" \\ \r \n \t \xNN.
std::optional<std::vector<std::string>> SplitWords(const std::string& line, std::string& error);

struct ScenarioLine {
  int number;
  std::string text;
  std::vector<std::string> words;
};

// Checks a line's arguments: empty string when fine, else what is wrong.
using ScenarioCheck = std::function<std::string(const std::vector<std::string>& args)>;
// Runs it: empty string when the expectation held, else what was seen instead.
class ScenarioRunner;
using ScenarioAction = std::function<std::string(ScenarioRunner& runner, const std::vector<std::string>& args)>;

struct ScenarioCommand {
  std::string usage;  // e.g. "wait TIME"
  ScenarioCheck check;
  ScenarioAction run;
};

class ScenarioRunner {
 public:
  explicit ScenarioRunner(Session& session);
  void Add(const std::string& name, ScenarioCommand command) { commands_[name] = std::move(command); }
  // Parses and checks a whole file; false with a message naming the line.
  bool Load(const std::string& path, std::string& error);
  bool Parse(const std::string& text, const std::string& source, std::string& error);
  // Runs every line; false with a message naming the first line that failed.
  bool Run(std::string& failure);

  Session& GetSession() { return session_; }
  // Resets seen since the last expect-reset/expect-no-reset line.
  size_t ResetsSinceMark() const { return session_.GetBoard().Resets().size() - reset_mark_; }
  void MarkResets() { reset_mark_ = session_.GetBoard().Resets().size(); }
  // Keeps a listener the commands put on the board until the runner ends
  // (a runner per file: the board outlives many).
  void Hold(Subscription s) { subscriptions_.push_back(std::move(s)); }
  // Accepted command names, for messages.
  std::string CommandList() const;
  // Each command's usage line, by name.
  std::vector<std::string> Usages() const;

 private:
  Session& session_;
  std::map<std::string, ScenarioCommand> commands_;
  std::vector<ScenarioLine> lines_;
  std::string source_;
  size_t reset_mark_ = 0;
  std::vector<Subscription> subscriptions_;
};

// wait, expect-reset, expect-no-reset, reset, power-cycle, fault.
void AddCoreCommands(ScenarioRunner& runner);
// Check helpers for argument counts and durations.
std::string ExpectArgs(const std::vector<std::string>& args, size_t min, size_t max, const std::string& usage);

}  // namespace board
