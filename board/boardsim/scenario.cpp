/*
 * Turns scenario text into checked command lines and plays them against a Session. Parse splits a
 * line into words, finds the Action named by the first word and has CheckCall judge the rest;
 * lines that pass are kept for Run, which replays them in order. RunLine splits, checks and runs a
 * single line in one go and keeps nothing. An action answers with an empty string when it held and
 * with a message otherwise. When it has no complaint of its own, the session's stop reason is
 * used, so a halted firmware run still fails the line.
 */
#include "scenario.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "analog_commands.h"
#include "funcboard_commands.h"
#include "arinc_commands.h"
#include "buzzer_commands.h"
#include "eth_commands.h"
#include "input_commands.h"
#include "lcd_commands.h"
#include "uart_commands.h"
#include "catalogue/quote.h"

namespace board {

// Scans once from left to right. A word is quoted only when the quote is its first character: say
// "a b"c gives the three words say, a b and c, while a"b is one bare word with the quote in it. An
// empty pair of quotes gives an empty word. The error text is written only when nullopt is
// returned.
std::optional<std::vector<std::string>> SplitWords(const std::string& line, std::string& error) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    if (std::isspace(static_cast<unsigned char>(line[i]))) {
      i++;
      continue;
    }
    // A # counts as a comment only where a word would start, so PA0#x is one word and a # within
    // quotes is plain text.
    if (line[i] == '#') break;
    std::string word;
    if (line[i] == '"') {
      i++;
      bool closed = false;
      while (i < line.size()) {
        char c = line[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        if (c != '\\') {
          word += c;
          continue;
        }
        // A backslash at the very end has nothing to escape. The flag closed is still false, so
        // this ends in the error for an unclosed quote.
        if (i >= line.size()) break;
        char e = line[i++];
        switch (e) {
          case 'n': word += '\n'; break;
          case 'r': word += '\r'; break;
          case 't': word += '\t'; break;
          case '\\': word += '\\'; break;
          case '"': word += '"'; break;
          case 'x': {
            // Both digits are tested before stoi, which would throw on g4 and read 4g as 4. With
            // the test \x4g is an error and \x41 is the letter A.
            if (i + 2 > line.size() || !std::isxdigit(static_cast<unsigned char>(line[i])) ||
                !std::isxdigit(static_cast<unsigned char>(line[i + 1]))) {
              error = "\\x needs two hex digits";
              return std::nullopt;
            }
            word += static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16));
            i += 2;
            break;
          }
          default: error = std::string("unknown escape \\") + e + " (accepted: \\\" \\\\ \\r \\n \\t \\xNN)"; return std::nullopt;
        }
      }
      if (!closed) {
        error = "text in quotes is not closed";
        return std::nullopt;
      }
    } else {
      while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) word += line[i++];
    }
    words.push_back(word);
  }
  return words;
}

// The order of these calls is the order in which Commands and Usages list the actions. The session
// must already have its board, because AddCoreCommands takes a reference to it.
ScenarioRunner::ScenarioRunner(Session& session) : session_(session) {
  AddCoreCommands(*this);
  for (const Action& a : InputActions()) Add(a);
  AddLcdCommands(*this);
  AddInputCommands(*this);
  AddUartCommands(*this);
  AddBuzzerCommands(*this);
  AddArincCommands(*this);
  AddAnalogCommands(*this);
  AddFuncBoardCommands(*this);
  AddEthCommands(*this);
}

// A name is held once: a record whose name is already there replaces the old one in its slot, so
// the listing order stays. Adding can move the vector's storage, so pointers from Find or Commands
// hold only until the next Add.
void ScenarioRunner::Add(Action action) {
  for (Action& a : commands_)
    if (a.name == action.name) {
      a = std::move(action);
      return;
    }
  commands_.push_back(std::move(action));
}

const Action* ScenarioRunner::Find(std::string_view name) const {
  for (const Action& a : commands_)
    if (a.name == name) return &a;
  return nullptr;
}

std::vector<const Action*> ScenarioRunner::Commands() const {
  std::vector<const Action*> all;
  for (const Action& a : commands_) all.push_back(&a);
  return all;
}

// Sorts a copy of the names for messages, so commands_ itself keeps the order of addition.
std::string ScenarioRunner::CommandList() const {
  std::vector<std::string> names;
  for (const Action& a : commands_) names.push_back(a.name);
  std::sort(names.begin(), names.end());
  std::string s;
  for (const std::string& n : names) s += (s.empty() ? "" : ", ") + n;
  return s;
}

std::vector<std::string> ScenarioRunner::Usages() const {
  std::vector<std::string> usages;
  for (const Action& a : commands_) usages.push_back(UsageOf(a));
  return usages;
}

bool ScenarioRunner::Load(const std::string& path, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot read scenario " + path;
    return false;
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  return Parse(ss.str(), path, error);
}


// Adds to lines_ as it goes and stops at the first bad line. The message starts with source and
// line number, for example demo.txt:3: and then the problem. No command runs here.
bool ScenarioRunner::Parse(const std::string& text, const std::string& source, std::string& error) {
  source_ = source;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Counted before blank and comment lines are skipped, so the number matches the line in an
    // editor.
    number++;
    // getline takes off just the \n. The \r of a file with CRLF endings would otherwise stay in
    // the text that Run puts in its failure message.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string split_error;
    auto words = SplitWords(line, split_error);
    const std::string where = source + ":" + std::to_string(number) + ": ";
    if (!words) {
      error = where + BoundedLine(split_error);
      return false;
    }
    if (words->empty()) continue;
    const Action* action = Find(words->front());
    if (!action) {
      error = where + BoundedLine("unknown command " + Quote(words->front()) + "; accepted: " + CommandList());
      return false;
    }
    const std::vector<std::string> args(words->begin() + 1, words->end());
    // Actions rely on this check: wait, for one, dereferences its parsed duration without testing
    // it.
    const std::string problem = CheckCall(&session_, *action, args);
    if (!problem.empty()) {
      error = where + BoundedLine(problem);
      return false;
    }
    lines_.push_back(ScenarioLine{number, line, *words});
  }
  return true;
}

bool ScenarioRunner::Run(std::string& failure) {
  for (const ScenarioLine& line : lines_) {
    const std::vector<std::string> args(line.words.begin() + 1, line.words.end());
    // Parse found this name before keeping the line and Add never removes one, so the pointer is
    // not null.
    const Action& action = *Find(line.words.front());
    // run is taken when it is set and gets the whole runner; give gets just the session.
    std::string result = action.run ? action.run(*this, args) : action.give(session_, args);
    // A command such as wait returns an empty string even when the run was halted, so the stop
    // reason is asked for after the line. A message from the command itself goes first.
    if (result.empty() && !session_.StopReason().empty()) result = session_.StopReason();
    if (!result.empty()) {
      failure = source_ + ":" + std::to_string(line.number) + ": " + line.text + "\n  " + result;
      return false;
    }
  }
  return true;
}

// With kBadInput no command was run; with kFailed it ran, and result holds its message or the
// session's stop reason. A line without words is kBadInput too.
ScenarioRunner::LineResult ScenarioRunner::RunLine(const std::string& line, std::string& result) {
  auto words = SplitWords(line, result);
  if (!words || words->empty()) return LineResult::kBadInput;
  const Action* action = Find(words->front());
  if (!action) {
    result = OneLine("unknown command " + Quote(words->front()) + "; accepted: " + CommandList());
    return LineResult::kBadInput;
  }
  const std::vector<std::string> args(words->begin() + 1, words->end());
  result = OneLine(CheckCall(&session_, *action, args));
  if (!result.empty()) return LineResult::kBadInput;
  result = action->run ? action->run(*this, args) : action->give(session_, args);
  if (result.empty()) result = session_.StopReason();
  result = OneLine(result);
  return result.empty() ? LineResult::kHeld : LineResult::kFailed;
}


void AddCoreCommands(ScenarioRunner& runner) {
  runner.Add(Action{.name = "wait",
                    .args = {DurationArg()},
                    .run = [](ScenarioRunner& r, const Words& a) {
                      // The bool from RunFor can be ignored here: an early halt leaves a stop
                      // reason, which Run and RunLine read next.
                      r.GetSession().RunFor(*ParseDuration(a[0]));
                      return std::string();
                    }});
  // Both reset expectations take the count and then move the mark, whether they hold or not, so
  // each judges the stretch since the one before. With 3 resets recorded and the mark at 1 the
  // count is 2, and the next expectation starts from 3.
  runner.Add(Action{.name = "expect-reset",
                    .help = "a chip reset happened since the last expect-reset or expect-no-reset line",
                    .run = [](ScenarioRunner& r, const Words&) {
                      const size_t n = r.ResetsSinceMark();
                      r.MarkResets();
                      return n ? std::string() : std::string("no chip reset happened");
                    }});
  runner.Add(Action{.name = "expect-no-reset",
                    .help = "no chip reset happened since the last expect-reset or expect-no-reset line",
                    .run = [](ScenarioRunner& r, const Words&) {
                const size_t n = r.ResetsSinceMark();
                r.MarkResets();
                if (!n) return std::string();
                // n is above zero here, so the list has a last record.
                const ResetRecord& last = r.GetSession().GetBoard().Resets().back();
                return std::to_string(n) + " chip reset(s) happened, the last one " + last.cause + " at " +
                       FormatTime(last.at);
                    }});
  // The expect-pin lambdas keep a reference to this board, so it has to outlive the runner's
  // commands.
  Board& board = runner.GetSession().GetBoard();
  runner.Add(Action{.name = "expect-pin",
                    .args = {NameArg("PIN|NET", "pin or net", [&board] { return board.ProbeNames(); },
                                     [&board](std::string_view v) { return board.ProbeLevel(std::string(v)).has_value(); },
                                     ArgKind::kPin),
                             CustomArg(ArgKind::kEnum, "high|low",
                                       [](std::string_view v) {
                                         if (v == "high" || v == "low") return std::string();
                                         return "level " + Quote(v) + ": expected high or low";
                                       })},
                    .help = "the level on a port pin (PA0-PF15, e.g. PE6) or a net (PS2_CLK, PS2_DATA)",
                    .run = [&board](ScenarioRunner&, const Words& a) {
                              const bool high = *board.ProbeLevel(a[0]);
                              // The argument check leaves a[1] as high or low, so one comparison
                              // covers both: a low pin with the word low is false == false and
                              // holds.
                              if (high == (a[1] == "high")) return std::string();
                              std::string seen = a[0] + " is " + (high ? "high" : "low");
                              // A net can tell who pulls it down. For a name FindNet does not
                              // know, the message ends with the level.
                              if (const Net* net = board.FindNet(a[0]))
                                for (const std::string& who : net->PullingLow()) seen += ", pulled low by " + who;
                              return seen;
                            }});
}

}  // namespace board
