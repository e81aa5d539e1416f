// One argument of an action: its kind, its placeholder in the usage line and
// how a value is checked. Every front-end (scenario line, web message, option)
// checks a value through the same Arg, so they give the same message.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/sim_time.h"

namespace board {

enum class ArgKind { kEnum, kInt, kNumber, kDuration, kText, kHex, kPin, kPart, kWord };
const char* ArgKindName(ArgKind kind);

struct Arg {
  ArgKind kind = ArgKind::kWord;
  std::string placeholder = {};  // as the usage line shows it: TIME, BUTTON, on|off, "TEXT"
  // Empty when the value is good, else the message (the value quoted).
  std::function<std::string(std::string_view)> check = {};
  bool optional = false;
  // The most bytes a value can have (a web message's text is bounded by it).
  size_t max_bytes = 256;
  // A web message's boolean field as this argument's word (true first), e.g. on/off.
  // An empty word leaves the argument out.
  std::optional<std::pair<std::string, std::string>> flag_words = {};
  // The web message's field that carries this argument.
  std::string field = {};

  Arg Field(std::string name) const { Arg a = *this; a.field = std::move(name); return a; }
  Arg Flags(std::string yes, std::string no) const { Arg a = *this; a.flag_words = {std::move(yes), std::move(no)}; return a; }

  Arg Opt() const { Arg a = *this; a.optional = true; return a; }
};

// A name from a list: "unknown NOUN "X"; accepted: LIST". `find` decides (e.g. without case).
Arg NameArg(std::string placeholder, std::string noun, std::function<std::string()> accepted,
            std::function<bool(std::string_view)> find, ArgKind kind = ArgKind::kEnum);
// One of fixed words, e.g. on|off: "expected on or off, not "X"".
Arg WordsArg(std::vector<std::string> words);
// on|off (a web message's true/false).
Arg OnOffArg();
// A whole number from `low` to `high`: "NOUN "X" is not a whole number from LOW to HIGH".
Arg IntArg(std::string placeholder, std::string noun, int64_t low, int64_t high);
Arg DurationArg(std::string placeholder = "TIME");
// Text in quotes, at most `max_bytes`; `check` may refuse characters.
Arg TextArg(std::string placeholder, size_t max_bytes, std::function<std::string(std::string_view)> check = {});
// Any check of one's own, for forms of a part (a NAND ID, a frame format).
Arg CustomArg(ArgKind kind, std::string placeholder, std::function<std::string(std::string_view)> check);

// A value the action's own check of the whole line judges (one argument against another).
Arg AnyArg(ArgKind kind, std::string placeholder);

// A whole number: optional sign, decimal digits, nothing else; nullopt outside int64.
std::optional<int64_t> ParseWhole(std::string_view s);

}  // namespace board
