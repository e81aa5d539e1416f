/*
 * Builds the checkers that judge one word of a call. Each factory returns an Arg whose `check`
 * closure answers with an empty string or the message. The closures hold copies of the nouns,
 * limits and word lists they need, so an Arg can outlive the call that made it. A check only
 * judges: the word travels on as text, and code that needs its value parses it again, for whole
 * numbers with ParseWhole.
 */
#include "arg.h"

#include <charconv>

#include "quote.h"

namespace board {

const char* ArgKindName(ArgKind kind) {
  switch (kind) {
    case ArgKind::kEnum: return "enum";
    case ArgKind::kInt: return "integer";
    case ArgKind::kNumber: return "number";
    case ArgKind::kDuration: return "duration";
    case ArgKind::kText: return "text";
    case ArgKind::kHex: return "hex bytes";
    case ArgKind::kPin: return "pin/net";
    case ArgKind::kPart: return "part";
    case ArgKind::kWord: return "word";
  }
  return "?";
}

std::optional<int64_t> ParseWhole(std::string_view s) {
  const char* b = s.data();
  const char* e = s.data() + s.size();
  // std::from_chars takes a minus sign but no plus, so the plus of "+3" is stepped over here.
  if (b != e && *b == '+') b++;
  int64_t v = 0;
  const auto r = std::from_chars(b, e, v);
  // Reading must stop exactly at the end: "12x" yields 12 but leaves r.ptr at the x, so it is
  // refused. A number too big for int64 comes back as an error, not clipped.
  if (b == e || r.ec != std::errc() || r.ptr != e) return std::nullopt;
  return v;
}

Arg NameArg(std::string placeholder, std::string noun, std::function<std::string()> accepted,
            std::function<bool(std::string_view)> find, ArgKind kind) {
  return Arg{kind, std::move(placeholder), [noun, accepted, find](std::string_view v) {
               if (find(v)) return std::string();
               // `accepted` is called only for a bad value, so the list is built when a message
               // needs it.
               return "unknown " + noun + " " + Quote(v) + "; accepted: " + accepted();
             }};
}

Arg WordsArg(std::vector<std::string> words) {
  std::string placeholder, expected;
  for (size_t i = 0; i < words.size(); i++) {
    placeholder += (i ? "|" : "") + words[i];
    // For a, b, c this builds "a, b or c", while the placeholder becomes "a|b|c".
    expected += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + words[i];
  }
  return Arg{ArgKind::kEnum, placeholder, [words, expected](std::string_view v) {
               for (const std::string& w : words)
                 if (v == w) return std::string();
               return "expected " + expected + ", not " + Quote(v);
             }};
}

Arg OnOffArg() {
  Arg a = WordsArg({"on", "off"});
  a.flag_words = {"on", "off"};
  return a;
}

Arg IntArg(std::string placeholder, std::string noun, int64_t low, int64_t high) {
  return Arg{ArgKind::kInt, std::move(placeholder), [noun, low, high](std::string_view v) {
               const auto n = ParseWhole(v);
               if (n && *n >= low && *n <= high) return std::string();
               return noun + " " + Quote(v) + " is not a whole number from " + std::to_string(low) + " to " +
                      std::to_string(high);
             }};
}

Arg DurationArg(std::string placeholder) {
  return Arg{ArgKind::kDuration, std::move(placeholder), [](std::string_view v) {
               if (ParseDuration(v)) return std::string();
               return "malformed time " + Quote(v) + "; expected " + kDurationForms;
             }};
}

Arg TextArg(std::string placeholder, size_t max_bytes, std::function<std::string(std::string_view)> check) {
  Arg a{ArgKind::kText, std::move(placeholder), [max_bytes, check](std::string_view v) {
          // The size comes first, so `check` never sees more than `max_bytes`. Bytes are counted,
          // not characters.
          if (v.size() > max_bytes)
            return "text " + Quote(v) + " has " + std::to_string(v.size()) + " bytes; at most " +
                   std::to_string(max_bytes) + " are taken";
          return check ? check(v) : std::string();
        }};
  a.max_bytes = max_bytes;
  return a;
}

Arg AnyArg(ArgKind kind, std::string placeholder) {
  return Arg{kind, std::move(placeholder), [](std::string_view) { return std::string(); }};
}

Arg CustomArg(ArgKind kind, std::string placeholder, std::function<std::string(std::string_view)> check) {
  return Arg{kind, std::move(placeholder), std::move(check)};
}

}  // namespace board
