/*
 * Passes button, encoder, PS/2 keyboard and mouse inputs to the board's models and adds the
 * scenario line that checks an LED. PressKey, TypeText and MoveMouse first ask Ps2NotPlugged
 * whether the right device is in the socket; the two key functions then check the name or text
 * before they touch the keyboard model. These checks answer with a string that is empty when
 * nothing is wrong, and the callers turn it into false plus `error`.
 */
#include "input_commands.h"

#include "catalogue/quote.h"

namespace board {

void TapButton(Board& board, Button button, SimTime hold) { board.GetButtons().Tap(button, hold); }

void TurnEncoder(Board& board, int detents, SimTime interval) { board.GetEncoder().Turn(detents, interval); }

std::optional<Ps2Plug> ParsePs2Plug(std::string_view name) {
  if (name == "keyboard") return Ps2Plug::kKeyboard;
  if (name == "mouse") return Ps2Plug::kMouse;
  if (name == "none") return Ps2Plug::kNone;
  return std::nullopt;
}

std::string Ps2NotPlugged(Board& board, Ps2Plug wanted) {
  if (board.Ps2Plugged() == wanted) return {};
  const char* in = board.Ps2Plugged() == Ps2Plug::kMouse ? "a mouse" : board.Ps2Plugged() == Ps2Plug::kKeyboard
                                                                           ? "a keyboard"
                                                                           : "nothing";
  // The hint can name only a mouse or a keyboard, so `wanted` is expected to be one of these two,
  // as it is in the calls below.
  return std::string("the PS/2 socket holds ") + in + "; start with --ps2 " +
         (wanted == Ps2Plug::kMouse ? "mouse" : "keyboard");
}

std::string CheckKeyName(std::string_view name) {
  if (Ps2Keyboard::Find(name)) return {};
  return "unknown key " + Quote(name) + "; accepted: " + Ps2Keyboard::KnownNames();
}

std::string CheckTypedText(std::string_view text) {
  // Stops at the first character no key gives, so the message names that one alone; empty text
  // passes.
  for (char c : text)
    if (!Ps2Keyboard::ForChar(c))
      return "no key types " + Quote(std::string_view(&c, 1)) +
             "; accepted: printable ASCII, \\n or \\r (Enter), \\t (Tab), \\b (Backspace), \\x1b (Esc)";
  return {};
}

bool PressKey(Board& board, std::string_view name, std::string& error) {
  error = Ps2NotPlugged(board, Ps2Plug::kKeyboard);
  if (error.empty()) error = CheckKeyName(name);
  if (!error.empty()) return false;
  // Find is dereferenced without a test because CheckKeyName has already found this name.
  board.GetKeyboard().Stroke(*Ps2Keyboard::Find(name));
  return true;
}

bool TypeText(Board& board, std::string_view text, std::string& error) {
  error = Ps2NotPlugged(board, Ps2Plug::kKeyboard);
  if (error.empty()) error = CheckTypedText(text);
  if (!error.empty()) return false;
  // The whole text has been checked by now, so a bad character in the middle types nothing rather
  // than half the text.
  board.GetKeyboard().Type(text);
  return true;
}

bool MoveMouse(Board& board, int dx, int dy, bool left, bool right, bool middle, std::string& error) {
  error = Ps2NotPlugged(board, Ps2Plug::kMouse);
  if (!error.empty()) return false;
  if (board.GetMouse().Move(dx, dy, left, right, middle)) return true;
  // The mouse is plugged in at this point, so a refused move is put down to the fault when it is
  // set, else to data reporting.
  error = board.Faults().Has(Fault::kMouseAbsent)
              ? "the mouse is absent (fault mouse-absent)"
              : "the mouse has data reporting off: the program has not enabled it (0xF4) since its reset";
  return false;
}

Arg LedArg() {
  return NameArg("N", "LED", [] { return std::string("0-7"); },
                 [](std::string_view v) { return v.size() == 1 && v[0] >= '0' && v[0] <= '7'; });
}

bool InputsDone(Board& board) {
  return !board.GetEncoder().Busy() && !board.GetKeyboard().Busy() && !board.GetMouse().Busy();
}

void AddInputCommands(ScenarioRunner& runner) {
  runner.Add(Action{.name = "expect-led",
                    .args = {LedArg(), OnOffArg()},
                    .help = "LED N (0-7)",
                    .run = [](ScenarioRunner& r, const Words& a) {
                              // LedArg accepts a single character from 0 to 7, so "5" gives 5 and
                              // needs no range check here.
                              const int n = a[0][0] - '0';
                              const bool want = a[1] == "on";
                              const bool on = r.GetSession().GetBoard().GetLeds().On(n);
                              if (on == want) return std::string();
                              return "LED " + a[0] + " is " + (on ? "on" : "off");
                            }});
}

}  // namespace board
