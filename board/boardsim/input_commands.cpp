/*
 * Turns operator actions into calls on the board's buttons, encoder, keyboard and mouse, and
 * registers the scenario commands built on them. The front-end functions only hand an input to the
 * device and return; turn, key, type and mouse then call RunUntilDone, which advances the session
 * until InputsDone says the input has played out. A command consists of a usage text, a check of
 * its arguments and a run step. The run step dereferences parse results without testing them, so
 * it relies on the check having accepted the same arguments. In the checks and run steps an empty
 * string means success and any other string is the message to report.
 */
#include "input_commands.h"

#include <charconv>

namespace board {

void TapButton(Board& board, Button button, SimTime hold) { board.GetButtons().Tap(button, hold); }

void TurnEncoder(Board& board, int detents, SimTime interval) { board.GetEncoder().Turn(detents, interval); }

namespace {
// Gives an empty string when the wanted device is in the socket, else a message naming what is
// there and the option to start with. With a mouse plugged and the keyboard wanted it reads: the
// PS/2 socket holds a mouse; start with --ps2 keyboard.
std::string NotPlugged(Board& board, Ps2Plug wanted) {
  if (board.Ps2Plugged() == wanted) return {};
  const char* in = board.Ps2Plugged() == Ps2Plug::kMouse ? "a mouse" : board.Ps2Plugged() == Ps2Plug::kKeyboard
                                                                           ? "a keyboard"
                                                                           : "nothing";
  return std::string("the PS/2 socket holds ") + in + "; start with --ps2 " +
         (wanted == Ps2Plug::kMouse ? "mouse" : "keyboard");
}

// Makes any byte fit for a one-line message: 0x20 to 0x7E stay as they are, the rest become \x and
// two hex digits, so a newline turns into \x0a. Where char is signed, bytes from 0x80 up are
// negative, fail the first comparison and are escaped too.
std::string Printable(std::string_view text) {
  std::string s;
  for (char c : text) {
    if (c >= 0x20 && c <= 0x7E) {
      s += c;
    } else {
      static const char kHex[] = "0123456789abcdef";
      s += "\\x";
      // The cast to unsigned char comes before the shift so that a negative char is not
      // sign-extended; 0xE9 gives the digits e and 9.
      s += kHex[(static_cast<unsigned char>(c) >> 4) & 0xF];
      s += kHex[static_cast<unsigned char>(c) & 0xF];
    }
  }
  return s;
}

// Uses the same Find as PressKey, so a name accepted here can be dereferenced there.
std::string CheckKeyName(std::string_view name) {
  if (Ps2Keyboard::Find(name)) return {};
  return "unknown key \"" + std::string(name) + "\"; accepted: " + Ps2Keyboard::KnownNames();
}

// Stops at the first character that no key types and reports that one alone. An empty text passes.
std::string CheckText(std::string_view text) {
  for (char c : text)
    if (!Ps2Keyboard::ForChar(c))
      return "no key types \"" + Printable(std::string_view(&c, 1)) +
             "\"; accepted: printable ASCII, \\n or \\r (Enter), \\t (Tab), \\b (Backspace), \\x1b (Esc)";
  return {};
}
}  // namespace

// The socket is checked before the name, so a missing keyboard is reported ahead of an unknown
// key. Nothing reaches the keyboard unless both checks pass, and error is left empty on success.
bool PressKey(Board& board, std::string_view name, std::string& error) {
  error = NotPlugged(board, Ps2Plug::kKeyboard);
  if (error.empty()) error = CheckKeyName(name);
  if (!error.empty()) return false;
  board.GetKeyboard().Stroke(*Ps2Keyboard::Find(name));
  return true;
}

// The whole text is checked before the first key goes out, so a bad character at the end cannot
// leave half of the text typed.
bool TypeText(Board& board, std::string_view text, std::string& error) {
  error = NotPlugged(board, Ps2Plug::kKeyboard);
  if (error.empty()) error = CheckText(text);
  if (!error.empty()) return false;
  board.GetKeyboard().Type(text);
  return true;
}

// Unlike the keyboard functions, this one can still be refused after its own check, because Move
// itself returns false when the mouse cannot report.
bool MoveMouse(Board& board, int dx, int dy, bool left, bool right, bool middle, std::string& error) {
  error = NotPlugged(board, Ps2Plug::kMouse);
  if (!error.empty()) return false;
  if (board.GetMouse().Move(dx, dy, left, right, middle)) return true;
  // Move gives no reason for a refusal, so it is worked out here. The fault is asked about first,
  // because with the mouse absent the advice about enabling data reporting would mislead.
  error = board.Faults().Has("mouse-absent")
              ? "the mouse is absent (fault mouse-absent)"
              : "the mouse has data reporting off: the program has not enabled it (0xF4) since its reset";
  return false;
}

// Asks the encoder, keyboard and mouse. The press command does not depend on this, since it runs
// the session for its own hold time.
bool InputsDone(Board& board) {
  return !board.GetEncoder().Busy() && !board.GetKeyboard().Busy() && !board.GetMouse().Busy();
}

namespace {
// Step between two looks at InputsDone; a command may therefore return up to this much after its
// input really ended.
constexpr SimTime kPoll = Millis(1);

// Accepts a decimal number only if it fills the whole string: "+5" gives 5, while "5x", "+" and an
// empty string give nothing. A value too large for int is refused through the error code rather
// than wrapped.
std::optional<int> ParseInt(const std::string& s) {
  int v = 0;
  const char* b = s.data();
  const char* e = s.data() + s.size();
  // from_chars does not take a leading plus sign, which "turn +3" needs, so it is stepped over
  // here.
  if (b != e && *b == '+') b++;
  const auto r = std::from_chars(b, e, v);
  if (b == e || r.ec != std::errc() || r.ptr != e) return std::nullopt;
  return v;
}

std::string CheckButton(const std::string& name) {
  if (Buttons::Find(name)) return {};
  return "unknown button \"" + name + "\"; accepted: " + Buttons::KnownNames();
}

std::string CheckTime(const std::string& t) {
  if (ParseDuration(t)) return {};
  return "malformed time \"" + t + "\"; expected " + kDurationForms;
}

// Runs on until the board has played out every input given, at most `limit`.
std::string RunUntilDone(ScenarioRunner& r, SimTime limit, const char* what, const char* why = "") {
  Session& s = r.GetSession();
  const SimTime end = s.Now() + limit;
  // Completion is tested before the time limit, so an input that ends exactly at the limit still
  // counts as given.
  while (!InputsDone(s.GetBoard())) {
    if (s.Now() >= end) return std::string(what) + " not given in full within " + FormatTime(limit) + why;
    if (!s.RunFor(kPoll)) return {};  // the session's stop reason is reported by the runner
  }
  return {};
}

// One parsed mouse line; a button not named in it counts as released.
struct MouseArgs {
  int dx = 0, dy = 0;
  bool left = false, right = false, middle = false;
};

// Used by both the check and the run step of mouse, so arguments that pass the first also parse in
// the second. On failure error holds the message and the result is empty.
std::optional<MouseArgs> ParseMouse(const std::vector<std::string>& a, std::string& error) {
  const std::string usage = "expected: mouse DX DY [L][R][M]";
  if (a.size() < 2 || a.size() > 3) {
    error = usage;
    return std::nullopt;
  }
  MouseArgs m;
  const auto dx = ParseInt(a[0]), dy = ParseInt(a[1]);
  // Both movements go through the same test, and the message quotes the offending one. The range
  // -256 to 255 is what the nine-bit signed movement of a PS/2 packet can carry.
  for (const auto& [v, text] : {std::pair{dx, a[0]}, std::pair{dy, a[1]}})
    if (!v || *v < -256 || *v > 255) {
      error = "movement \"" + text + "\" is not a whole number from -256 to 255";
      return std::nullopt;
    }
  m.dx = *dx;
  m.dy = *dy;
  if (a.size() == 3) {
    for (char c : a[2]) {
      // Every letter other than L and R selects the middle flag here, so the next line must reject
      // unknown letters before the flag is set. A flag that is already true means a repeated
      // letter: "LR" passes, "LL" does not.
      bool& b = c == 'L' ? m.left : c == 'R' ? m.right : m.middle;
      if ((c != 'L' && c != 'R' && c != 'M') || b) {
        error = "buttons \"" + a[2] + "\": expected any of L, R, M once each (e.g. L, LR)";
        return std::nullopt;
      }
      b = true;
    }
  }
  return m;
}
}  // namespace

// The checks of key, type and mouse receive only the arguments, so they hold a reference to the
// session to look at the socket. The session must therefore outlive the commands registered here.
void AddInputCommands(ScenarioRunner& runner) {
  Session& session = runner.GetSession();
  runner.Add("press", {"press BUTTON [TIME]",
                       [](const auto& a) {
                         std::string e = ExpectArgs(a, 1, 2, "press BUTTON [TIME]");
                         if (e.empty()) e = CheckButton(a[0]);
                         if (e.empty() && a.size() == 2) e = CheckTime(a[1]);
                         return e;
                       },
                       [](ScenarioRunner& r, const auto& a) {
                         Buttons& b = r.GetSession().GetBoard().GetButtons();
                         const Button button = *Buttons::Find(a[0]);
                         b.Press(button);
                         // The button stays down while simulated time passes. The result of RunFor
                         // is not examined, so the release below happens even if the run stops
                         // early.
                         r.GetSession().RunFor(a.size() == 2 ? *ParseDuration(a[1]) : kButtonPress);
                         b.Release(button);
                         return std::string();
                       }});
  for (const char* name : {"hold", "release"}) {
    // Both lambdas capture by value, because hold and usage belong to one pass of the loop and are
    // gone when the commands run. A held button stays down across later commands until it is
    // released.
    const bool hold = std::string_view(name) == "hold";
    const std::string usage = std::string(name) + " BUTTON";
    runner.Add(name, {usage,
                      [usage](const auto& a) {
                        std::string e = ExpectArgs(a, 1, 1, usage);
                        return e.empty() ? CheckButton(a[0]) : e;
                      },
                      [hold](ScenarioRunner& r, const auto& a) {
                        Buttons& b = r.GetSession().GetBoard().GetButtons();
                        if (hold)
                          b.Press(*Buttons::Find(a[0]));
                        else
                          b.Release(*Buttons::Find(a[0]));
                        return std::string();
                      }});
  }
  runner.Add("turn", {"turn +N|-N [INTERVAL]",
                      [](const auto& a) {
                        std::string e = ExpectArgs(a, 1, 2, "turn +N|-N [INTERVAL]");
                        if (!e.empty()) return e;
                        const auto n = ParseInt(a[0]);
                        // Zero is refused along with numbers beyond 1000 either way. The bound
                        // also keeps the negation and the time limit in the run step far from
                        // overflow.
                        if (!n || *n == 0 || *n < -1000 || *n > 1000)
                          return "detents \"" + a[0] + "\": expected +N or -N, N from 1 to 1000";
                        return a.size() == 2 ? CheckTime(a[1]) : std::string();
                      },
                      [](ScenarioRunner& r, const auto& a) {
                        const SimTime interval = a.size() == 2 ? *ParseDuration(a[1]) : RotaryEncoder::kSlowTurn;
                        const int n = *ParseInt(a[0]);
                        TurnEncoder(r.GetSession().GetBoard(), n, interval);
                        // The limit allows 10 ms of slack per detent plus one second: "turn -4
                        // 500ms" gets 4 * 510 ms + 1 s = 3.04 s. It grows with the count, so a
                        // long slow turn is not cut off.
                        return RunUntilDone(r, static_cast<SimTime>(n < 0 ? -n : n) * (interval + Millis(10)) + Seconds(1),
                                            "the turn was");
                      }});
  runner.Add("key", {"key NAME",
                     [&session](const auto& a) {
                       std::string e = ExpectArgs(a, 1, 1, "key NAME");
                       if (e.empty()) e = CheckKeyName(a[0]);
                       // Comes after the name check, so a misspelt key is reported whatever is
                       // plugged in. PressKey repeats both tests, as front-ends call it directly.
                       if (e.empty()) e = NotPlugged(session.GetBoard(), Ps2Plug::kKeyboard);
                       return e;
                     },
                     [](ScenarioRunner& r, const auto& a) {
                       std::string error;
                       if (!PressKey(r.GetSession().GetBoard(), a[0], error)) return error;
                       return RunUntilDone(r, Seconds(5), "the key stroke was", ": the program holds the PS/2 clock line low");
                     }});
  runner.Add("type", {"type \"TEXT\"",
                      [&session](const auto& a) {
                        std::string e = ExpectArgs(a, 1, 1, "type \"TEXT\"");
                        if (e.empty()) e = CheckText(a[0]);
                        if (e.empty()) e = NotPlugged(session.GetBoard(), Ps2Plug::kKeyboard);
                        return e;
                      },
                      [](ScenarioRunner& r, const auto& a) {
                        std::string error;
                        if (!TypeText(r.GetSession().GetBoard(), a[0], error)) return error;
                        const SimTime per_key = Ps2Keyboard::kHold + Ps2Keyboard::kGap + Millis(10);
                        // The limit is the hold and gap of each character with 10 ms to spare,
                        // plus 5 s for the whole text, so it scales with the length. An empty text
                        // adds no key time and leaves the 5 s.
                        return RunUntilDone(r, static_cast<SimTime>(a[0].size()) * per_key + Seconds(5),
                                            "the text was", ": the program holds the PS/2 clock line low");
                      }});
  runner.Add("mouse", {"mouse DX DY [L][R][M]",
                       [&session](const auto& a) {
                         std::string e;
                         if (!ParseMouse(a, e)) return e;
                         return NotPlugged(session.GetBoard(), Ps2Plug::kMouse);
                       },
                       [](ScenarioRunner& r, const auto& a) {
                         std::string error;
                         const MouseArgs m = *ParseMouse(a, error);
                         // Whether the program has enabled data reporting is known only during the
                         // run, so that refusal appears here and not in the check.
                         if (!MoveMouse(r.GetSession().GetBoard(), m.dx, m.dy, m.left, m.right, m.middle, error))
                           return error;
                         return RunUntilDone(r, Seconds(1), "the movement packet was", ": the program holds the PS/2 clock line low");
                       }});
  runner.Add("expect-led", {"expect-led N on|off",
                            [](const auto& a) {
                              std::string e = ExpectArgs(a, 2, 2, "expect-led N on|off");
                              if (!e.empty()) return e;
                              // Exactly one digit from 0 to 7 is allowed, so "8" and "07" both
                              // fail. The run step can then subtract '0' and pass the result on as
                              // the LED number.
                              if (a[0].size() != 1 || a[0][0] < '0' || a[0][0] > '7')
                                return "unknown LED \"" + a[0] + "\"; accepted: 0-7";
                              if (a[1] != "on" && a[1] != "off") return "LED state \"" + a[1] + "\": expected on or off";
                              return std::string();
                            },
                            [](ScenarioRunner& r, const auto& a) {
                              const int n = a[0][0] - '0';
                              const bool want = a[1] == "on";
                              // Looks at the LED as it is at this moment and lets no simulated
                              // time pass.
                              const bool on = r.GetSession().GetBoard().GetLeds().On(n);
                              if (on == want) return std::string();
                              return "LED " + a[0] + " is " + (on ? "on" : "off");
                            }});
}

}  // namespace board
