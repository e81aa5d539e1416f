// Scenario files: one command a line, '#' starts a comment. Every line is
// checked before anything runs, by the records of the catalogue of actions
// (catalogue/action.h): the inputs, and the expectations each family of
// commands adds; a bad line is reported with its number and the message of
// the argument that is wrong.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "catalogue/action.h"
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

class ScenarioRunner {
 public:
  explicit ScenarioRunner(Session& session);
  // A record of the catalogue; the inputs (InputActions) are there from the start.
  void Add(Action action);
  const Action* Find(std::string_view name) const;
  // Every command, in the order --help and the README list them.
  std::vector<const Action*> Commands() const;
  // Parses and checks a whole file; false with a message naming the line.
  bool Load(const std::string& path, std::string& error);
  bool Parse(const std::string& text, const std::string& source, std::string& error);
  // Runs every line; false with a message naming the first line that failed.
  bool Run(std::string& failure);
  // One line now, not kept (the monitor); `result` says what was wrong with the line or seen instead.
  enum class LineResult { kHeld, kBadInput, kFailed };
  LineResult RunLine(const std::string& line, std::string& result);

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
  std::vector<Action> commands_;
  std::vector<ScenarioLine> lines_;
  std::string source_;
  size_t reset_mark_ = 0;
  std::vector<Subscription> subscriptions_;
};

// wait, expect-reset, expect-no-reset, reset, power-cycle, fault.
void AddCoreCommands(ScenarioRunner& runner);

}  // namespace board
