// Keys for the live LCD view: a decoder from the bytes a terminal sends to
// the board's inputs, the raw-mode guard for the terminal, and the reader
// that gives the decoded inputs to the board between slices of a run.
//
// Buttons mode: arrows UP DOWN LEFT RIGHT, Enter SELECT, Backspace LEFT (back),
// [ or - one encoder detent anticlockwise, ] or + (=) one clockwise, Tab to
// PS/2 typing, p pause / continue, . s S step 1 ms / 100 ms / 1 s, f the next
// speed (0.1x, 1x, 10x, max), q or Ctrl-C quits. PS/2 typing mode: printable characters,
// Enter, Esc, Backspace and the arrows go to the PS/2 keyboard; Tab back to
// buttons, Ctrl-C quits.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board.h"
#include "run_control.h"

namespace board {

enum class KeyMode { kButtons, kTyping };

struct KeyAction {
  enum class Kind { kButton, kTurn, kKey, kText, kMode, kQuit, kRun, kUnmapped };
  Kind kind = Kind::kUnmapped;
  Button button = Button::kSelect;  // kButton
  int detents = 0;                  // kTurn, positive clockwise; kRun "step": milliseconds
  std::string text;                 // kKey: PS/2 key name; kText: characters; kRun: pause, step or speed;
                                    // kUnmapped: the one-line report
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
  // One line naming the keys of the current mode.
  std::string Help() const;

 private:
  // Decodes from the front of held_; false when more bytes are needed.
  bool Step(std::vector<KeyAction>& out, bool final);
  void Emit(std::vector<KeyAction>& out, KeyAction a);
  void Arrow(std::vector<KeyAction>& out, char final);
  void Unmapped(std::vector<KeyAction>& out, const std::string& name);
  std::string held_;
  KeyMode mode_ = KeyMode::kButtons;
};

// Gives decoded actions to the board, scheduled on its clock to play out
// while the run goes on. Button taps follow one another with a gap, so a
// held arrow key's repeats are each seen as a press (the program takes a
// button state only after it held for 100 ms).
class KeyPlayer {
 public:
  static constexpr SimTime kTapGap = Millis(200);
  explicit KeyPlayer(Board& board) : board_(board) {}
  // The line for the view's status area: empty when the action was given,
  // else why not.
  std::string Apply(const KeyAction& action);

 private:
  Board& board_;
  SimTime buttons_free_at_ = 0;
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
  int fd_;
  std::optional<RawTerminal> raw_;
  TermKeyDecoder decoder_;
  KeyPlayer player_;
  Board& board_;
  RunControl* control_ = nullptr;
  std::string status_, why_not_;
  bool quit_ = false;
};

}  // namespace board
