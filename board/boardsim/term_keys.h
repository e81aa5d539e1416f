// Keys for the live LCD view: a decoder from the bytes a terminal sends to
// the board's inputs, the raw-mode guard for the terminal, and the reader
// that gives the decoded inputs to the board between slices of a run.
//
// Buttons mode: arrows UP DOWN LEFT RIGHT, Enter SELECT, Backspace LEFT (back),
// [ or - one encoder detent anticlockwise, ] or + (=) one clockwise, Tab to
// the PS/2 socket's device, p pause / continue, . s S step 1 ms / 100 ms / 1 s,
// f the next speed (0.1x, 1x, 10x, max), q or Ctrl-C quits. PS/2 keyboard mode: printable
// characters, Enter, Esc, Backspace and the arrows go to the PS/2 keyboard.
// PS/2 mouse mode (the socket holds the mouse): arrows move it 8 counts,
// Space or l clicks the left button, r the right, m the middle. Tab goes back
// to buttons from either, Ctrl-C quits.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board.h"
#include "run_control.h"

namespace board {

enum class KeyMode { kButtons, kTyping, kMouse };

struct KeyAction {
  enum class Kind { kButton, kTurn, kKey, kText, kMouse, kMode, kQuit, kRun, kUnmapped };
  Kind kind = Kind::kUnmapped;
  Button button = Button::kSelect;  // kButton
  int detents = 0;                  // kTurn, positive clockwise; kRun "step": milliseconds
  int dx = 0, dy = 0;               // kMouse: a move (X right, Y up)
  char click = 0;                   // kMouse: 'l', 'r' or 'm' pressed and released, or 0
  std::string text;                 // kKey: PS/2 key name; kText: characters; kRun: pause, step or
                                    // speed; kUnmapped: the one-line report
  KeyMode mode = KeyMode::kButtons;  // kMode: the mode switched to
  bool operator==(const KeyAction&) const = default;
};

class TermKeyDecoder {
 public:
  // Escape sequences may arrive split over several calls; an incomplete one
  // is held until the next call or Flush.
  std::vector<KeyAction> Feed(std::string_view bytes);
  // Nothing more came for a while: a held lone Esc is the Esc key.
  std::vector<KeyAction> Flush();
  bool Holding() const { return !held_.empty(); }
  KeyMode Mode() const { return mode_; }
  // Which PS/2 device Tab switches to: the mouse when the socket holds one.
  void SetPs2Mouse(bool mouse) { ps2_mouse_ = mouse; }
  // One line naming the keys of the current mode.
  std::string Help() const;
  static constexpr int kMouseStep = 8;

 private:
  // Decodes from the front of held_; false when more bytes are needed.
  bool Step(std::vector<KeyAction>& out, bool final);
  void Emit(std::vector<KeyAction>& out, KeyAction a);
  void Arrow(std::vector<KeyAction>& out, char final);
  void Unmapped(std::vector<KeyAction>& out, const std::string& name);
  std::string held_;
  KeyMode mode_ = KeyMode::kButtons;
  bool ps2_mouse_ = false;
};

// Gives decoded actions to the board, scheduled on its clock to play out
// while the run goes on. A button key is a press the program cannot miss
// however slow its main loop runs (it takes a button state that held for
// 100 ms between two of its passes, so a press and the release after it each
// span two passes: in the board-functions menu, readouts and sampler, two
// passes take up to 550 ms at the chip's time). The terminal's auto-repeat of the same key keeps the button
// held; another button waits until the last one is released and seen so.
class KeyPlayer {
 public:
  static constexpr SimTime kPress = Millis(600);
  // A repeat arrives every 30-50 ms while a key is held down.
  static constexpr SimTime kRepeatHold = Millis(150);
  static constexpr SimTime kReleaseGap = Millis(600);
  // Keys beyond this much of queued presses are dropped, with a line saying so.
  static constexpr SimTime kMaxQueued = Seconds(3);
  explicit KeyPlayer(Board& board) : board_(board) {}
  // The line for the view's status area: empty when the action was given,
  // else why not.
  std::string Apply(const KeyAction& action);

 private:
  std::string ApplyButton(Button b);
  void ScheduleRelease();
  Board& board_;
  SimTime buttons_free_at_ = 0;
  // The last button pressed (or queued) and when it lets go.
  std::optional<Button> last_button_;
  SimTime release_at_ = 0;
  // When the last button key came: a repeat follows within a press, a queued
  // key a second later is a press of its own even while the last one is down.
  SimTime key_at_ = 0;
  Clock::EventId release_event_ = Clock::kNoEvent;
};

// The terminal on `fd` in raw input mode (no echo, no line editing, no
// signal keys) while this lives; restored at destruction, at exit and on
// fatal signals. Output processing is kept, so "\n" still starts a new line.
class RawTerminal {
 public:
  explicit RawTerminal(int fd);
  ~RawTerminal();
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;
  bool Active() const { return active_; }

 private:
  int fd_;
  bool active_ = false;
};

// Reads keys from `fd` without blocking when it is a terminal not used by
// UART1; WhyNotReading() otherwise says why no keys are read.
class TermKeys {
 public:
  TermKeys(Board& board, int fd, bool fd_taken_by_uart);
  // Reads what has come, decodes it and gives it to the board.
  void Poll();
  bool QuitAsked() const { return quit_; }
  bool Reading() const { return raw_.has_value(); }
  const std::string& WhyNotReading() const { return why_not_; }
  // The help line and the status line for the view.
  std::string Footer() const;
  // The free run's control, for p . s S f.
  void SetRunControl(RunControl& control) { control_ = &control; }

 private:
  Board& board_;
  int fd_;
  std::optional<RawTerminal> raw_;
  TermKeyDecoder decoder_;
  KeyPlayer player_;
  RunControl* control_ = nullptr;
  std::string status_, why_not_;
  bool quit_ = false;
};

}  // namespace board
