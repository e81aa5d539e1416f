// The inputs: what a person or a tester does to the board. Each record is
// given the same from a scenario line, a web message, a start-up option and
// a terminal key.
#include <algorithm>

#include "action.h"
#include "boardsim/funcboard_commands.h"
#include "boardsim/input_commands.h"
#include "boardsim/scenario.h"
#include "boardsim/session.h"
#include "boardsim/uart_commands.h"
#include "models/analog_loop.h"
#include "models/eth_phy.h"
#include "models/sd_card.h"
#include "quote.h"

namespace board {

namespace {
// Simulated time between two looks at the board in RunUntilDone, so the end of an input can be
// noticed up to 1 ms late.
constexpr SimTime kPoll = Millis(1);
constexpr size_t kMaxUartText = 4096;  // a console line and more; the far end sends it byte by byte
constexpr size_t kMaxTypedText = 1024;  // about 40 s of typing; the longest entry field takes 255

// Runs on until the board has played out every input given, at most `limit`.
std::string RunUntilDone(ScenarioRunner& r, SimTime limit, const char* what, const char* why = "") {
  Session& s = r.GetSession();
  // The limit is simulated time counted from now. The loop asks InputsDone before it looks at the
  // clock, so a board with nothing left to play returns without running, and an input that ends
  // exactly at the limit still counts as given.
  const SimTime end = s.Now() + limit;
  while (!InputsDone(s.GetBoard())) {
    if (s.Now() >= end) return std::string(what) + " not given in full within " + FormatTime(limit) + why;
    if (!s.RunFor(kPoll)) return {};  // the session's stop reason is reported by the runner
  }
  return {};
}

// Gives the lambdas below a std::string to return: without a declared return type they could not
// deduce one from `return {}`.
std::string Done() { return {}; }

// The commands that take a button dereference Buttons::Find on the same word without a test. They
// rely on this check having passed first, so both must keep using the same Find.
Arg ButtonArg() {
  return NameArg("BUTTON", "button", [] { return Buttons::KnownNames(); },
                 [](std::string_view v) { return Buttons::Find(v).has_value(); })
      .Field("name");
}

Arg MovementArg(const char* placeholder, const char* field) {
  return CustomArg(ArgKind::kInt, placeholder,
                   [](std::string_view v) {
                     // The range is that of a 9-bit two's complement number, which is how a PS/2
                     // movement packet carries each axis. It is lopsided: -256 passes, 256 does
                     // not.
                     const auto n = ParseWhole(v);
                     if (n && *n >= -256 && *n <= 255) return std::string();
                     return "movement " + Quote(v) + " is not a whole number from -256 to 255";
                   })
      .Field(field);
}

// Letters may come in any order but only once: LR and RL pass, LL fails at its second letter, and
// a small l is refused. An empty word passes and means no button.
std::string CheckMouseButtons(std::string_view v) {
  bool seen[3] = {};
  for (char c : v) {
    const size_t i = c == 'L' ? 0 : c == 'R' ? 1 : c == 'M' ? 2 : 3;
    // `i == 3` stands for any other letter and has to be tested first, because `seen` has only the
    // entries 0 to 2.
    if (i == 3 || seen[i]) return "buttons " + Quote(v) + ": expected any of L, R, M once each (e.g. L, LR)";
    seen[i] = true;
  }
  return {};
}

// What a value may be depends on which sensor it is for, so the pair is judged here and
// kSensorValue alone lets everything through. Both words are there by now, since CheckCall looks
// at the count before it calls this.
std::string CheckSensorValue(Session*, const Words& a) { return CheckSensor(a[0], a[1]); }

const Arg kSensorName = NameArg("NAME", "sensor", [] { return std::string(kSensorNames); },
                                [](std::string_view v) { return IsSensor(v); });
const Arg kSensorValue = CustomArg(ArgKind::kNumber, "VALUE", [](std::string_view) { return std::string(); });

Arg FaultNameArg() {
  return NameArg("NAME", "fault", [] { return FaultSet::KnownNames(); },
                 [](std::string_view v) { return FaultSet::Find(v).has_value(); })
      .Field("name");
}

Arg MillivoltsArg() {
  return CustomArg(ArgKind::kNumber, "MV", [](std::string_view v) {
    std::string e;
    // An empty `e` after parsing is the verdict that the level is good, otherwise it holds the
    // parser's message. Words longer than 32 bytes are not parsed at all and get the message
    // below.
    if (v.size() <= 32) {
      AnalogLoop::ParseMillivolts(v, e);
      return e;
    }
    return "analog level " + Quote(v) + " is not a number of millivolts from 0 to 5000 (e.g. 1500 or 2891.07)";
  });
}

// The records are filled by position: name, args, help, check, give, run. A `{}` in fourth place
// therefore means no check of the whole call. Only inputs that take simulated time to play out
// have a `run`. Records that need `configure`, which comes after `run`, are built as named
// variables and then pushed. The lambdas dereference parse results without testing them, so each
// parser used in `give`, `run` or `configure` must accept whatever the argument's check accepts.
std::vector<Action> MakeInputs() {
  std::vector<Action> a;
  a.push_back({"reset", {}, "the reset pin", {},
               [](Session& s, const Words&) {
                 s.GetBoard().ChipReset("reset pin");
                 return Done();
               }});
  a.push_back({"power-cycle", {DurationArg("OFF-TIME").Opt()},
               "power off (the battery keeps the backup domain running) and on again", {},
               [](Session& s, const Words& w) {
                 // Without OFF-TIME the word list is empty and the power is off for zero time.
                 s.GetBoard().PowerCycle(w.empty() ? 0 : *ParseDuration(w[0]));
                 return Done();
               }});
  // The second word is either "off" or absent, and absent means give the fault. From the web page
  // the field `on` is a boolean: true maps to the empty word, which leaves the argument out, and
  // false maps to "off". So on:true arrives as one word and on:false as two.
  Action fault{"fault",
               {FaultNameArg(), CustomArg(ArgKind::kEnum, "off",
                                          [](std::string_view v) {
                                            if (v == "off") return std::string();
                                            return "expected off or nothing, not " + Quote(v);
                                          })
                                    .Opt()
                                    .Field("on")
                                    .Flags("", "off")},
               "give a fault now, or take it back (off)",
               [](Session*, const Words& w) {
                 // Only taking a fault back can be refused here. The name has passed FaultNameArg
                 // before this runs, so Find has a value to dereference.
                 if (w.size() == 2 && !FaultSet::Recovers(*FaultSet::Find(w[0])))
                   return "fault " + w[0] + " cannot be taken back; it can: " + FaultSet::RecoverableNames();
                 return std::string();
               },
               [](Session& s, const Words& w) {
                 // One word sets the fault, two words clear it.
                 s.GetBoard().SetFault(*FaultSet::Find(w[0]), w.size() == 1);
                 return Done();
               }};
  // At time 0 there is no board to call SetFault on, so the fault goes into the configuration the
  // board is built from.
  fault.configure = [](BoardConfig& c, const Words& w) { c.faults.Add(*FaultSet::Find(w[0])); };
  a.push_back(fault);
  a.push_back({"press", {ButtonArg(), DurationArg().Opt().Field("time")},
               "SELECT UP DOWN LEFT RIGHT: held TIME (default 150ms), then released", {},
               [](Session& s, const Words& w) {
                 TapButton(s.GetBoard(), *Buttons::Find(w[0]), w.size() == 2 ? *ParseDuration(w[1]) : kButtonPress);
                 return Done();
               },
               [](ScenarioRunner& r, const Words& w) {
                 // A scenario line takes the press through simulated time itself, so the next line
                 // starts after the release. `give` above instead hands the whole tap to TapButton
                 // and returns.
                 Buttons& b = r.GetSession().GetBoard().GetButtons();
                 const Button button = *Buttons::Find(w[0]);
                 b.Press(button);
                 // The result of RunFor is not looked at, so the button is let go even when the
                 // session stopped before the time was up.
                 r.GetSession().RunFor(w.size() == 2 ? *ParseDuration(w[1]) : kButtonPress);
                 b.Release(button);
                 return Done();
               }});
  a.push_back({"hold", {ButtonArg()}, "hold a button down until release", {},
               [](Session& s, const Words& w) {
                 s.GetBoard().GetButtons().Press(*Buttons::Find(w[0]));
                 return Done();
               }});
  a.push_back({"release", {ButtonArg()}, "let a held button go", {},
               [](Session& s, const Words& w) {
                 s.GetBoard().GetButtons().Release(*Buttons::Find(w[0]));
                 return Done();
               }});
  a.push_back({"turn",
               {CustomArg(ArgKind::kInt, "+N|-N",
                          [](std::string_view v) {
                            // Zero is refused because it would turn nothing. ParseWhole takes an
                            // optional plus, so "+3" and "3" are the same turn. The limit of 1000
                            // also keeps the later cast to int and the negation of a negative
                            // count in range.
                            const auto n = ParseWhole(v);
                            if (n && *n != 0 && *n >= -1000 && *n <= 1000) return std::string();
                            return "detents " + Quote(v) + ": expected +N or -N, N from 1 to 1000";
                          })
                    .Field("n"),
                DurationArg("INTERVAL").Opt().Field("interval")},
               "encoder detents, one every INTERVAL (default 500ms)", {},
               [](Session& s, const Words& w) {
                 TurnEncoder(s.GetBoard(), static_cast<int>(*ParseWhole(w[0])),
                             w.size() == 2 ? *ParseDuration(w[1]) : RotaryEncoder::kSlowTurn);
                 return Done();
               },
               [](ScenarioRunner& r, const Words& w) {
                 const SimTime interval = w.size() == 2 ? *ParseDuration(w[1]) : RotaryEncoder::kSlowTurn;
                 const int n = static_cast<int>(*ParseWhole(w[0]));
                 TurnEncoder(r.GetSession().GetBoard(), n, interval);
                 // The time allowed grows with the turn: 10 ms to spare for each detent and one
                 // second on top. For `turn -4 500ms` that is 4 * 510 ms + 1 s = 3.04 s.
                 return RunUntilDone(r, static_cast<SimTime>(n < 0 ? -n : n) * (interval + Millis(10)) + Seconds(1),
                                     "the turn was");
               }});
  // The check can only ask about the plug when there is a session. A web message is parsed without
  // one and passes here, then meets the plug check when it is given to the board.
  a.push_back({"key",
               {CustomArg(ArgKind::kEnum, "NAME", [](std::string_view v) { return CheckKeyName(v); }).Field("name")},
               "PS/2 keyboard: one key stroke: a printable character (a, A, 1, !) or ENTER, ESC,\n"
               "BACKSPACE, TAB, SPACE, UP, DOWN, LEFT, RIGHT, DELETE, F1-F12, KP0-KP9, KPENTER, ...",
               [](Session* s, const Words&) { return s ? Ps2NotPlugged(s->GetBoard(), Ps2Plug::kKeyboard) : std::string(); },
               [](Session& s, const Words& w) {
                 std::string error;
                 PressKey(s.GetBoard(), w[0], error);
                 return error;
               },
               [](ScenarioRunner& r, const Words& w) {
                 std::string error;
                 // A key that could not be pressed is reported at once, with no waiting for a
                 // stroke that never began.
                 if (!PressKey(r.GetSession().GetBoard(), w[0], error)) return error;
                 // A PS/2 host may hold the clock line low to keep a device from sending. A
                 // program that does so for good would stall the stroke, so the wait ends after 5
                 // s and the message names that cause.
                 return RunUntilDone(r, Seconds(5), "the key stroke was", ": the program holds the PS/2 clock line low");
               }});
  a.push_back({"type", {TextArg("\"TEXT\"", kMaxTypedText, [](std::string_view v) { return CheckTypedText(v); }).Field("text")},
               "PS/2 keyboard: the text key by key (\\n Enter, \\t Tab, \\b Backspace, \\x1b Esc)",
               [](Session* s, const Words&) { return s ? Ps2NotPlugged(s->GetBoard(), Ps2Plug::kKeyboard) : std::string(); },
               [](Session& s, const Words& w) {
                 std::string error;
                 TypeText(s.GetBoard(), w[0], error);
                 return error;
               },
               [](ScenarioRunner& r, const Words& w) {
                 std::string error;
                 if (!TypeText(r.GetSession().GetBoard(), w[0], error)) return error;
                 // The time allowed follows the length of the text: hold, gap and 10 ms to spare
                 // for each byte, plus 5 s. A fixed limit would fail long texts that are still
                 // being typed properly.
                 const SimTime per_key = Ps2Keyboard::kHold + Ps2Keyboard::kGap + Millis(10);
                 return RunUntilDone(r, static_cast<SimTime>(w[0].size()) * per_key + Seconds(5), "the text was",
                                     ": the program holds the PS/2 clock line low");
               }});
  // Shared by `give` and `run`, so both send the same packet. The last word may be missing, which
  // means no button is held. The result is empty when the packet was accepted, else the reason.
  const auto move = [](Session& s, const Words& w) {
    const std::string buttons = w.size() == 3 ? w[2] : "";
    std::string error;
    MoveMouse(s.GetBoard(), static_cast<int>(*ParseWhole(w[0])), static_cast<int>(*ParseWhole(w[1])),
              buttons.find('L') != std::string::npos, buttons.find('R') != std::string::npos,
              buttons.find('M') != std::string::npos, error);
    return error;
  };
  // The buttons argument has no field name on purpose of the web parser: ParseWebMessage knows it
  // by the action's name and the empty field, and puts its word together from the booleans l, r
  // and m. Giving it a field would switch that off.
  a.push_back({"mouse",
               {MovementArg("DX", "dx"), MovementArg("DY", "dy"),
                CustomArg(ArgKind::kEnum, "[L][R][M]", CheckMouseButtons).Opt()},
               "PS/2 mouse: one movement packet (X right, Y up, -256..255; buttons held)",
               [](Session* s, const Words&) { return s ? Ps2NotPlugged(s->GetBoard(), Ps2Plug::kMouse) : std::string(); }, move,
               [move](ScenarioRunner& r, const Words& w) {
                 const std::string error = move(r.GetSession(), w);
                 if (!error.empty()) return error;
                 return RunUntilDone(r, Seconds(1), "the movement packet was",
                                     ": the program holds the PS/2 clock line low");
               }});
  Action ps2{"ps2",
             {NameArg("keyboard|mouse|none", "PS/2 device", [] { return std::string("keyboard, mouse, none"); },
                      [](std::string_view v) { return ParsePs2Plug(v).has_value(); })
                  .Field("plug")},
             "plug a keyboard or a mouse into the PS/2 socket, or pull it (none)", {},
             [](Session& s, const Words& w) {
               s.GetBoard().PlugPs2(*ParsePs2Plug(w[0]));
               return Done();
             }};
  // Lets a start-up option decide what is in the socket when the board is built, instead of
  // plugging it in afterwards.
  ps2.configure = [](BoardConfig& c, const Words& w) { c.ps2 = *ParsePs2Plug(w[0]); };
  a.push_back(ps2);
  // There is no `run`, so a scenario goes on to its next line without waiting for the far end to
  // finish sending.
  a.push_back({"uart-send", {TextArg("\"TEXT\"", kMaxUartText).Field("text")},
               "bytes to UART1 from its far end (\\r \\n \\xNN escapes)", {},
               [](Session& s, const Words& w) {
                 s.GetBoard().Uart1Peer().Send(w[0]);
                 return Done();
               }});
  a.push_back({"uart-line",
               {CustomArg(ArgKind::kInt, "BAUD",
                          [](std::string_view v) {
                            if (ParseBaud(v)) return std::string();
                            return "bad baud rate " + Quote(v) + "; expected a number from 50 to 10000000";
                          })
                    .Field("baud"),
                CustomArg(ArgKind::kEnum, "FORMAT",
                          [](std::string_view v) {
                            if (ParseSerialFormat(std::string(v))) return std::string();
                            return "bad frame format " + Quote(v) +
                                   "; expected data bits 5-8, parity N E O M S, stop bits 1-2 (e.g. 8N1, 7E2)";
                          })
                    .Opt()
                    .Field("format")},
               "the far end's line settings, e.g. uart-line 9600 7E1 (default format 8N1)", {},
               [](Session& s, const Words& w) {
                 const SerialFormat f = w.size() == 2 ? *ParseSerialFormat(w[1]) : SerialFormat{};
                 s.GetBoard().Uart1Peer().SetLine(*ParseBaud(w[0]), f);
                 return Done();
               }});
  // OnOffArg lets the web page send a boolean `on`, which reaches `give` as the word "on" or
  // "off", the same as from a scenario line.
  Action loopback{"loopback",
                  {NameArg("rs485|can|arinc3|arinc4|analog", "line", [] { return std::string(kLoopbackLines); },
                           [](std::string_view v) { return IsLoopbackLine(std::string(v)); })
                       .Field("name"),
                   OnOffArg().Field("on")},
                  "plug or pull a loop-back (analog: DAC0 to ADC channel 3)", {},
                  [](Session& s, const Words& w) {
                    SetLoopback(s.GetBoard(), w[0], w.size() < 2 || w[1] == "on");
                    return Done();
                  }};
  a.push_back(loopback);
  Action analog{"analog-in", {MillivoltsArg().Field("mv")},
                "ADC channel 3's level while the analog loop-back is out (0-5000 mV, e.g. 1412)", {},
                [](Session& s, const Words& w) {
                  // `e` is only there because the parser wants a place for its message.
                  // MillivoltsArg has already refused bad levels, so the result can be
                  // dereferenced.
                  std::string e;
                  s.GetBoard().Get<AnalogLoop>().SetInputMillivolts(*AnalogLoop::ParseMillivolts(w[0], e));
                  return Done();
                }};
  analog.configure = [](BoardConfig& c, const Words& w) {
    std::string e;
    c.analog_in_mv = *AnalogLoop::ParseMillivolts(w[0], e);
  };
  a.push_back(analog);
  // Field returns a changed copy, so the shared constants kSensorName and kSensorValue stay
  // without a field. `give` applies the reading to the running board, `configure` applies the same
  // words to the configuration, for the first readings.
  Action sensor{"sensor", {kSensorName.Field("name"), kSensorValue.Field("value")},
                "what a function-board sensor sees now: pressure (Pa), temperature (°C), current (mA)",
                CheckSensorValue,
                [](Session& s, const Words& w) {
                  ApplySensor(w[0], w[1], s.GetBoard());
                  return Done();
                }};
  sensor.configure = [](BoardConfig& c, const Words& w) { ApplySensor(w[0], w[1], c); };
  a.push_back(sensor);
  a.push_back({"link", {WordsArg({"up", "down"}).Field("up").Flags("up", "down")}, "the Ethernet cable",
               [](Session* s, const Words&) {
                 // Passing without a session leaves the question open until the board is known.
                 // With one, a board without the PHY is refused here, before `give` fetches it
                 // with Get.
                 return !s || s->GetBoard().Find<EthPhy>() ? std::string() : std::string("this board has no Ethernet PHY");
               },
               [](Session& s, const Words& w) {
                 s.GetBoard().Get<EthPhy>().SetLink(w[0] == "up");
                 return Done();
               }});
  a.push_back({"card", {WordsArg({"eject", "insert"})},
               "take the microSD card out / put it back (it starts again from power-up)", {},
               [](Session& s, const Words& w) -> std::string {
                 // The return type is spelled out because the branches return `{}` and a string
                 // literal, from which no common type could be deduced.
                 SdCard& card = s.GetBoard().Get<SdCard>();
                 if (w[0] == "eject") {
                   card.Eject();
                   return {};
                 }
                 card.Insert();
                 // Whether there was an image shows only after the attempt: Insert is called first
                 // and Present then tells if a card is in.
                 if (!card.Present()) return "no card image to insert; start boardsim with --sd FILE or --state DIR";
                 return {};
               }});
  return a;
}
}  // namespace

const std::vector<Action>& InputActions() {
  // Built on the first call and never changed afterwards, so pointers to its records, such as the
  // one a WebCall keeps, stay valid. MakeInputs copies kSensorName and kSensorValue, so the first
  // call must not come before this file's constants are initialised.
  static const std::vector<Action> kInputs = MakeInputs();
  return kInputs;
}

}  // namespace board
