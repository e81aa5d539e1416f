/*
 * Turns one JSON message from the web page into an action and the words a scenario line would
 * carry. The field "t" selects the action, if need be through the alias table, then the action's
 * arguments are filled in order from the fields they name. CheckCall judges the result without a
 * session, so what depends on the board is still open in the returned call. A failure gives
 * nullopt and the reason in `why`.
 */
#include "web_messages.h"

#include <nlohmann/json.hpp>

#include "quote.h"

namespace board {

namespace {
using nlohmann::json;

// The page's own names for actions.
struct Alias {
  const char* kind;
  const char* action;
  const char* select = nullptr;    // a boolean field choosing between two actions
  const char* if_false = nullptr;  // the action when it is false or missing
};
// "button" with down:true becomes hold; false, missing or not a boolean becomes release.
constexpr Alias kAliases[] = {
    {"tap", "press"},
    {"button", "hold", "down", "release"},
    {"uart", "uart-send"},
};

// A field's value as the word a scenario line would carry.
std::optional<std::string> WordOf(const json& v, const Arg& arg) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_boolean() && arg.flag_words) {
    const std::string& w = v.get<bool>() ? arg.flag_words->first : arg.flag_words->second;
    // An empty flag word counts as a field not sent, as with the fault action's on:true.
    if (w.empty()) return std::nullopt;
    return w;
  }
  if (v.is_number_integer() || v.is_number_unsigned()) return v.dump();
  // Other values become their JSON text and are left to the argument's check. The replace handler
  // keeps dump from throwing on invalid UTF-8.
  return v.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string MouseButtons(const json& m) {
  std::string b;
  // Adds each letter at most once, as CheckMouseButtons demands.
  for (const auto& [field, letter] : {std::pair{"l", 'L'}, {"r", 'R'}, {"m", 'M'}}) {
    auto it = m.find(field);
    if (it != m.end() && it->is_boolean() && it->get<bool>()) b += letter;
  }
  return b;
}
}  // namespace

std::optional<WebCall> ParseWebMessage(const std::string& bytes, std::string& why) {
  const json m = json::parse(bytes, nullptr, /*allow_exceptions=*/false);
  if (m.is_discarded() || !m.is_object()) {
    why = "not a JSON object: " + Quote(bytes);
    return std::nullopt;
  }
  auto kind_it = m.find("t");
  if (kind_it == m.end() || !kind_it->is_string()) {
    why = "no \"t\" naming the kind of message: " + Quote(bytes);
    return std::nullopt;
  }
  const std::string kind = kind_it->get<std::string>();
  std::string name = kind;
  for (const Alias& a : kAliases)
    if (kind == a.kind) {
      name = a.action;
      if (a.select) {
        auto sel = m.find(a.select);
        if (!(sel != m.end() && sel->is_boolean() && sel->get<bool>())) name = a.if_false;
      }
    }
  const Action* action = FindInput(name);
  if (!action) {
    why = "unknown kind " + Quote(kind);
    return std::nullopt;
  }
  WebCall call{action, {}, kind};
  bool missing = false;
  for (const Arg& arg : action->args) {
    std::optional<std::string> word;
    if (action->name == "mouse" && arg.field.empty()) {
      const std::string b = MouseButtons(m);
      if (!b.empty()) word = b;
    } else if (!arg.field.empty()) {
      auto it = m.find(arg.field);
      if (it != m.end()) word = WordOf(*it, arg);
    }
    if (!word) {
      if (!arg.optional) {
        why = kind + ": needs \"" + arg.field + "\" (" + UsageOf(*action) + ")";
        return std::nullopt;
      }
      missing = true;
      continue;
    }
    // Words are told apart by position, so one that follows a gap would be taken for the argument
    // left out.
    if (missing) {
      why = kind + ": \"" + arg.field + "\" needs the fields before it (" + UsageOf(*action) + ")";
      return std::nullopt;
    }
    call.args.push_back(std::move(*word));
  }
  const std::string problem = CheckCall(nullptr, *action, call.args);
  if (!problem.empty()) {
    why = kind + ": " + OneLine(problem);
    return std::nullopt;
  }
  return call;
}

}  // namespace board
