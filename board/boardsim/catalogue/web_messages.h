// A web page's message as a call of a catalogue action. A message is a JSON
// object whose "t" names the action (a few page kinds are other names for
// one: "tap" is press, "button" hold or release by "down", "uart" uart-send)
// and whose fields carry its arguments by the names in the action's record.
// Any bytes that are not such a message give the reason, quoted safely; this
// never throws.
#pragma once
#include <optional>
#include <string>

#include "action.h"

namespace board {

struct WebCall {
  const Action* action;
  Words args;
  std::string kind;  // as the page named it, for messages
};

std::optional<WebCall> ParseWebMessage(const std::string& bytes, std::string& why);

}  // namespace board
