/*
 * Checks and carries out calls of scenario actions and formats their help. CheckCall tests the
 * argument count, then each argument, then the action's own check, and returns the first problem
 * as text, or empty text if there is none. Give runs the action only after that.
 */
#include "action.h"

namespace board {

std::string UsageOf(const Action& a) {
  if (!a.usage.empty()) return a.usage;
  std::string s = a.name;
  for (const Arg& arg : a.args) {
    // A placeholder already written as [N] is not bracketed a second time.
    const bool bracketed = arg.placeholder.size() > 1 && arg.placeholder.front() == '[';
    s += " " + (arg.optional && !bracketed ? "[" + arg.placeholder + "]" : arg.placeholder);
  }
  return s;
}

std::string CheckCall(Session* session, const Action& a, const Words& args) {
  size_t required = 0;
  for (const Arg& arg : a.args) required += !arg.optional;
  // A min_args of 0 or more replaces the count of non-optional arguments.
  if (a.min_args >= 0) required = static_cast<size_t>(a.min_args);
  if (args.size() < required || args.size() > a.args.size()) return "expected: " + UsageOf(a);
  for (size_t i = 0; i < args.size(); i++) {
    std::string problem = a.args[i].check(args[i]);
    if (!problem.empty()) return problem;
  }
  // Runs last, so an action's check can parse its arguments knowing that each passed its own
  // check.
  if (a.check) return a.check(session, args);
  return {};
}

std::string Give(Session& session, const Action& input, const Words& args) {
  std::string problem = CheckCall(&session, input, args);
  if (problem.empty() && input.give) problem = input.give(session, args);
  return problem;
}

const Action* FindInput(std::string_view name) {
  for (const Action& a : InputActions())
    if (a.name == name) return &a;
  return nullptr;
}

std::string CommandTable(const std::vector<const Action*>& actions, size_t width) {
  std::string out;
  for (const Action* a : actions) {
    std::vector<std::string> lines;
    for (size_t at = 0;;) {
      const size_t end = a->help.find('\n', at);
      lines.push_back(a->help.substr(at, end == std::string::npos ? std::string::npos : end - at));
      if (end == std::string::npos) break;
      at = end + 1;
    }
    for (size_t i = 0; i < lines.size(); i++) {
      std::string left = i == 0 ? UsageOf(*a) : "";
      // A usage that leaves no space before the help gets its own row: at width 20, one of 20
      // characters does, one of 19 does not.
      if (left.size() >= width) {
        out += left + "\n";
        left.clear();
      }
      left.resize(width, ' ');
      std::string row = left + lines[i];
      while (!row.empty() && row.back() == ' ') row.pop_back();
      out += row + "\n";
    }
  }
  return out;
}

}  // namespace board
