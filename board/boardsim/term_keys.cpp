/*
 * Turns raw terminal bytes into key actions and plays them on the virtual board. TermKeys::Poll
 * reads what the terminal has, the decoder cuts it into KeyActions according to its mode, and
 * KeyPlayer applies them, except for quit and run control, which Poll handles itself. The decoder
 * holds back unfinished escape sequences until more bytes come or a Poll finds none. RawTerminal
 * switches the terminal to single-key input and keeps the old settings in static storage, so that
 * the destructor, an exit or a fatal signal can put them back.
 */
#include "term_keys.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "input_commands.h"

namespace board {

namespace {
constexpr char kEsc = '\x1b';

std::string Hex(unsigned char c) {
  static const char kDigits[] = "0123456789abcdef";
  return std::string("\\x") + kDigits[c >> 4] + kDigits[c & 0xF];
}

// How the status line names a key the user pressed.
std::string KeyName(std::string_view bytes) {
  if (bytes.empty()) return "?";
  const unsigned char c = static_cast<unsigned char>(bytes[0]);
  if (c == static_cast<unsigned char>(kEsc)) {
    if (bytes.size() == 1) return "Esc";
    std::string s = "Esc";
    // The bytes after Esc are shown as they are where printable: the sequence Esc [ 5 ~ reads
    // Esc[5~ in the status line.
    for (char b : bytes.substr(1)) s += (b >= 0x20 && b <= 0x7E) ? std::string(1, b) : Hex(static_cast<unsigned char>(b));
    return s;
  }
  if (c == ' ') return "Space";
  if (c >= 0x21 && c <= 0x7E) return "\"" + std::string(bytes) + "\"";
  // Control codes 1 to 26 stand for the letters A to Z: 0x03 is 'A' + 3 - 1, which gives Ctrl-C.
  if (c >= 0x01 && c <= 0x1A) return std::string("Ctrl-") + static_cast<char>('A' + c - 1);
  if (c >= 0x80) {
    // A whole UTF-8 character shows as itself.
    const size_t want = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    // want is the length the first byte announces. It is 0 for a stray continuation byte, which
    // can never match, so that byte and a cut-off character are shown in hex instead.
    if (want == bytes.size()) return "\"" + std::string(bytes) + "\"";
  }
  std::string s;
  for (char b : bytes) s += Hex(static_cast<unsigned char>(b));
  return s;
}

// In UTF-8 the bytes after the first have 10 as their top two bits.
bool IsUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
}  // namespace

std::string TermKeyDecoder::Help() const {
  switch (mode_) {
    case KeyMode::kButtons:
      return "[buttons] arrows: UP DOWN LEFT RIGHT  Enter: SELECT  Backspace: back  [ ] - +: encoder  "
             "Tab: PS/2 " + std::string(ps2_mouse_ ? "mouse" : "keyboard") +
             "  p: pause  . s S: step  f: speed  q: quit";
    case KeyMode::kTyping:
      return "[PS/2 keyboard] characters, Enter, Esc, Backspace, arrows, Delete go to the keyboard  Tab: buttons  "
             "Ctrl-C: quit";
    case KeyMode::kMouse:
      return "[PS/2 mouse] arrows: move  Space or l: left click  r: right click  m: middle click  Tab: buttons  "
             "Ctrl-C: quit";
  }
  return {};
}

// Joins text to a text action right before it, so abc arriving together becomes one action and one
// TypeText call. Another action in between breaks the run, which keeps the order of the keys.
void TermKeyDecoder::Emit(std::vector<KeyAction>& out, KeyAction a) {
  if (a.kind == KeyAction::Kind::kText && !out.empty() && out.back().kind == KeyAction::Kind::kText) {
    out.back().text += a.text;
    return;
  }
  out.push_back(std::move(a));
}

// The message is made here and not in the player, because the list of accepted keys depends on the
// mode at the moment of the key.
void TermKeyDecoder::Unmapped(std::vector<KeyAction>& out, const std::string& name) {
  KeyAction a;
  a.kind = KeyAction::Kind::kUnmapped;
  a.text = "key " + name + " is not mapped; " +
           (mode_ == KeyMode::kButtons  ? "buttons mode accepts: arrows, Enter, Backspace, [ ] - + =, Tab, p . s S f, q, Ctrl-C"
            : mode_ == KeyMode::kMouse ? "PS/2 mouse mode accepts: arrows, Space, l, r, m, Tab, Ctrl-C"
                                        : "PS/2 keyboard mode accepts: printable ASCII, Enter, Esc, Backspace, "
                                          "arrows, Delete, Tab, Ctrl-C");
  out.push_back(std::move(a));
}

void TermKeyDecoder::Arrow(std::vector<KeyAction>& out, char final) {
  static constexpr std::array<std::pair<Button, const char*>, 4> kArrows = {
      {{Button::kUp, "UP"}, {Button::kDown, "DOWN"}, {Button::kRight, "RIGHT"}, {Button::kLeft, "LEFT"}}};
  // final must be A to D, as both calls in Step make sure: it is the index into the table, whose
  // order up, down, right, left is that of the terminal's arrow codes.
  const auto& [button, name] = kArrows[static_cast<size_t>(final - 'A')];
  KeyAction a;
  if (mode_ == KeyMode::kButtons) {
    a.kind = KeyAction::Kind::kButton;
    a.button = button;
  } else if (mode_ == KeyMode::kMouse) {
    a.kind = KeyAction::Kind::kMouse;
    // An arrow moves along one axis: right gives dx = kMouseStep and dy = 0, and up gives a
    // positive dy.
    a.dx = button == Button::kRight ? kMouseStep : button == Button::kLeft ? -kMouseStep : 0;
    a.dy = button == Button::kUp ? kMouseStep : button == Button::kDown ? -kMouseStep : 0;
  } else {
    a.kind = KeyAction::Kind::kKey;
    a.text = name;
  }
  out.push_back(std::move(a));
}

// Decodes one key from the front of held_, which must not be empty. False means that the key is
// incomplete and more bytes may come; nothing is consumed then. With final set it never waits. A
// true return has always consumed at least one byte, which is what ends the loops in Feed and
// Flush.
bool TermKeyDecoder::Step(std::vector<KeyAction>& out, bool final) {
  const char c = held_[0];
  const bool buttons = mode_ == KeyMode::kButtons, typing = mode_ == KeyMode::kTyping;
  auto consume = [this](size_t n) { held_.erase(0, n); };
  auto key = [&](const char* name) {
    KeyAction a;
    a.kind = KeyAction::Kind::kKey;
    a.text = name;
    out.push_back(std::move(a));
  };
  auto button = [&](Button b) {
    KeyAction a;
    a.kind = KeyAction::Kind::kButton;
    a.button = b;
    out.push_back(std::move(a));
  };
  auto simple = [&](KeyAction::Kind kind, int detents = 0) {
    KeyAction a;
    a.kind = kind;
    a.detents = detents;
    // Reports the mode after the switch, so mode_ has to be changed before this is called.
    if (kind == KeyAction::Kind::kMode) a.mode = mode_;
    out.push_back(std::move(a));
  };

  if (c == kEsc) {
    if (held_.size() == 1) {
      // A lone Esc may be the first byte of an arrow key, so it is held until final says that
      // nothing follows.
      if (!final) return false;
      if (typing)
        key("ESC");
      else
        Unmapped(out, "Esc");
      consume(1);
      return true;
    }
    if (held_[1] == '[') {
      // CSI: parameter and intermediate bytes, then one final byte.
      size_t i = 2;
      while (i < held_.size() && held_[i] >= 0x20 && held_[i] <= 0x3F) i++;
      if (i == held_.size()) {
        if (!final) return false;
        Unmapped(out, KeyName(held_));
        consume(held_.size());
        return true;
      }
      const char f = held_[i];
      // Only what came before the odd byte is consumed. For Esc [ Esc the first two bytes are
      // reported and the second Esc starts a new key.
      if (f < 0x40 || f > 0x7E) {  // broken off by another key
        Unmapped(out, KeyName(held_.substr(0, i)));
        consume(i);
        return true;
      }
      const std::string seq = held_.substr(0, i + 1);
      // i is 2 only when no parameters came, so Esc [ A is the up arrow while Esc [ 1 ; 5 A, an
      // arrow with Ctrl held, is reported as unmapped.
      if (i == 2 && f >= 'A' && f <= 'D')
        Arrow(out, f);
      else if (seq == "\x1b[3~" && typing)
        key("DELETE");
      else
        Unmapped(out, KeyName(seq));
      consume(i + 1);
      return true;
    }
    if (held_[1] == 'O') {  // arrows in the terminal's application mode
      if (held_.size() == 2) {
        if (!final) return false;
        Unmapped(out, KeyName(held_));
        consume(2);
        return true;
      }
      if (held_[2] >= 'A' && held_[2] <= 'D')
        Arrow(out, held_[2]);
      else
        Unmapped(out, KeyName(held_.substr(0, 3)));
      consume(3);
      return true;
    }
    // Esc and then another key.
    if (typing)
      key("ESC");
    else
      Unmapped(out, "Esc");
    // Takes just the Esc and leaves the next byte to be decoded by itself. Alt-x, which many
    // terminals send as Esc x, becomes ESC and then the text x in typing mode.
    consume(1);
    return true;
  }
  if (static_cast<unsigned char>(c) >= 0x80) {
    const unsigned char u = static_cast<unsigned char>(c);
    const size_t want = u >= 0xF0 ? 4 : u >= 0xE0 ? 3 : u >= 0xC0 ? 2 : 1;
    size_t n = 1;
    while (n < want && n < held_.size() && IsUtf8Continuation(held_[n])) n++;
    // Waits while the character may still be completed: C3 alone is held for the A9 that makes it
    // é. C3 followed by x is given up at once, with n at 1, and x is decoded next.
    if (n < want && n == held_.size() && !final) return false;
    Unmapped(out, KeyName(held_.substr(0, n)));
    consume(n);
    return true;
  }
  // c is a copy, so the byte can go before the branches look at it. Each branch below stands for
  // exactly this one byte.
  consume(1);
  // RawTerminal turns ISIG off, so Ctrl-C arrives as byte 3 and does not raise a signal. It quits
  // in every mode, whereas q quits only in buttons mode.
  if (c == '\x03') {
    simple(KeyAction::Kind::kQuit);
  } else if (c == '\t') {
    // From buttons Tab goes to the device that is plugged in, and from either PS/2 mode it goes
    // back to buttons.
    mode_ = !buttons ? KeyMode::kButtons : ps2_mouse_ ? KeyMode::kMouse : KeyMode::kTyping;
    simple(KeyAction::Kind::kMode);
  } else if (buttons && (c == '\r' || c == '\n')) {
    button(Button::kSelect);
  } else if (typing && (c == '\r' || c == '\n')) {
    key("ENTER");
  } else if (buttons && (c == '\x7f' || c == '\b')) {
    button(Button::kLeft);
  } else if (typing && (c == '\x7f' || c == '\b')) {
    key("BACKSPACE");
  } else if (mode_ == KeyMode::kMouse && (c == ' ' || c == 'l' || c == 'r' || c == 'm')) {
    KeyAction a;
    a.kind = KeyAction::Kind::kMouse;
    a.click = c == ' ' ? 'l' : c;
    out.push_back(std::move(a));
  } else if (buttons && (c == '[' || c == '-')) {
    simple(KeyAction::Kind::kTurn, -1);
  } else if (buttons && (c == ']' || c == '+' || c == '=')) {
    simple(KeyAction::Kind::kTurn, 1);
  } else if (buttons && (c == 'q' || c == 'Q')) {
    simple(KeyAction::Kind::kQuit);
  } else if (buttons && (c == 'p' || c == 'f' || c == '.' || c == 's' || c == 'S')) {
    KeyAction a;
    a.kind = KeyAction::Kind::kRun;
    a.text = c == 'p' ? "pause" : c == 'f' ? "speed" : "step";
    // For a step detents carries milliseconds: 1 for the dot, 100 for s and 1000 for S.
    // TermKeys::Poll passes the number to Millis.
    a.detents = c == '.' ? 1 : c == 's' ? 100 : c == 'S' ? 1000 : 0;
    out.push_back(std::move(a));
  } else if (typing && c >= 0x20 && c <= 0x7E) {
    KeyAction a;
    a.kind = KeyAction::Kind::kText;
    a.text = std::string(1, c);
    Emit(out, std::move(a));
  } else {
    Unmapped(out, KeyName(std::string_view(&c, 1)));
  }
  return true;
}

// Decodes whatever is complete and keeps an unfinished tail for later: Esc [ yields nothing, and
// an A in the next call completes the up arrow.
std::vector<KeyAction> TermKeyDecoder::Feed(std::string_view bytes) {
  held_ += bytes;
  std::vector<KeyAction> out;
  while (!held_.empty() && Step(out, false)) {
  }
  return out;
}

// Ends the waiting: held bytes are decoded as they stand, so a held Esc becomes the Esc key.
std::vector<KeyAction> TermKeyDecoder::Flush() {
  std::vector<KeyAction> out;
  while (!held_.empty()) Step(out, true);
  return out;
}

// Replaces the pending release by one at release_at_, and needs last_button_ to be set. The event
// keeps its own copy of the button, so a later press of another button does not change which one
// it releases. The next press may start kReleaseGap after that.
void KeyPlayer::ScheduleRelease() {
  Clock& clock = board_.GetClock();
  clock.Cancel(release_event_);
  release_event_ = clock.At(release_at_, [&board = board_, b = *last_button_] { board.GetButtons().Release(b); });
  buttons_free_at_ = release_at_ + kReleaseGap;
}

// A terminal sends no key-up, so a press gets the length kPress and auto-repeat stretches it. A
// press that is no repeat queues behind the one before it and starts at buttons_free_at_ at the
// earliest.
std::string KeyPlayer::ApplyButton(Button b) {
  Clock& clock = board_.GetClock();
  const SimTime now = clock.Now();
  const SimTime since = now - key_at_;
  key_at_ = now;
  // A repeat needs the same button, a release still to come and less than kPress since the last
  // key. Before the first press last_button_ is empty and equals no button.
  if (last_button_ == b && release_at_ > now && since < kPress) {
    // The terminal's auto-repeat: the key is still down.
    release_at_ = std::max(release_at_, now + kRepeatHold);
    ScheduleRelease();
    return {};
  }
  const SimTime start = std::max(now, buttons_free_at_);
  // Limits how far the board can lag behind the user. A dropped press leaves last_button_ and the
  // planned release as they were.
  if (start - now > kMaxQueued) return "key dropped: the presses before it take 3 s to play out";
  if (start == now)
    board_.GetButtons().Press(b);
  else
    clock.At(start, [&board = board_, b] { board.GetButtons().Press(b); });
  last_button_ = b;
  release_at_ = start + kPress;
  // Forgets the earlier press's release without cancelling it. ScheduleRelease would otherwise
  // cancel that event and the earlier button would stay down.
  release_event_ = Clock::kNoEvent;
  ScheduleRelease();
  return {};
}

// Gives an empty string when there is nothing to report, else the line that Poll shows as status.
std::string KeyPlayer::Apply(const KeyAction& action) {
  std::string error;
  switch (action.kind) {
    case KeyAction::Kind::kButton:
      return ApplyButton(action.button);
    case KeyAction::Kind::kTurn:
      TurnEncoder(board_, action.detents);
      return {};
    case KeyAction::Kind::kKey:
      return PressKey(board_, action.text, error) ? std::string() : error;
    case KeyAction::Kind::kText:
      return TypeText(board_, action.text, error) ? std::string() : error;
    case KeyAction::Kind::kMouse: {
      const bool l = action.click == 'l', r = action.click == 'r', m = action.click == 'm';
      // A click is the button's packet and then its release.
      const bool ok = MoveMouse(board_, action.dx, action.dy, l, r, m, error) &&
                      (!action.click || MoveMouse(board_, 0, 0, false, false, false, error));
      return ok ? std::string() : error;
    }
    case KeyAction::Kind::kMode:
    case KeyAction::Kind::kQuit:
    case KeyAction::Kind::kRun:  // TermKeys gives it to the run control
      return {};
    case KeyAction::Kind::kUnmapped:
      return action.text;
  }
  return {};
}

namespace {
// A signal handler reaches only static storage: the settings to put back.
struct termios g_saved_termios;
// The value -1 means that there is nothing to put back. This is one slot for the whole process, so
// just one RawTerminal can be active at a time. The type is one that a signal handler may read.
volatile std::sig_atomic_t g_saved_fd = -1;
constexpr std::array<int, 9> kFatalSignals = {SIGHUP, SIGINT, SIGTERM, SIGQUIT, SIGABRT,
                                              SIGSEGV, SIGBUS, SIGFPE, SIGILL};
// Marks the signals that got OnFatalSignal, so the destructor resets those and leaves the handlers
// of others alone.
std::array<bool, kFatalSignals.size()> g_handled{};

void RestoreTerminal() {
  if (g_saved_fd >= 0) tcsetattr(g_saved_fd, TCSANOW, &g_saved_termios);
}

// Raises the signal again under its default action, so the process still ends by that signal and
// its parent sees the usual status.
void OnFatalSignal(int sig) {
  RestoreTerminal();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}
}  // namespace

RawTerminal::RawTerminal(int fd) : fd_(fd) {
  struct termios saved;
  if (!isatty(fd) || tcgetattr(fd, &saved) != 0) return;
  g_saved_termios = saved;
  g_saved_fd = fd;
  // A local static is initialised once, so the exit handler is registered a single time however
  // many terminals are made. It covers std::exit, which does not destroy local objects.
  static const bool at_exit = std::atexit(RestoreTerminal) == 0;
  (void)at_exit;
  // Only where nobody else handles the signal: the run's own handlers end it cleanly.
  for (size_t i = 0; i < kFatalSignals.size(); i++) {
    struct sigaction old {};
    sigaction(kFatalSignals[i], nullptr, &old);
    // SA_SIGINFO is tested first, because with it the handler is kept in sa_sigaction and
    // sa_handler is not the member to read.
    g_handled[i] = !(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_DFL;
    if (g_handled[i]) std::signal(kFatalSignals[i], OnFatalSignal);
  }
  struct termios raw = saved;
  // Without ICANON and ECHO keys come at once and are not printed; without ISIG the control keys
  // come as bytes. Output flags are left alone, so a newline in the view works as before.
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  // Clearing ICRNL makes Enter arrive as \r, clearing IXON lets Ctrl-S and Ctrl-Q through, and
  // clearing ISTRIP keeps the eighth bit that UTF-8 needs.
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | ISTRIP | BRKINT);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  active_ = tcsetattr(fd, TCSANOW, &raw) == 0;
  // With the slot emptied the destructor and the exit handler have nothing to undo.
  if (!active_) g_saved_fd = -1;
}

// Does nothing when this object did not switch the terminal. Afterwards the slot is empty, so the
// exit handler leaves the terminal alone.
RawTerminal::~RawTerminal() {
  if (g_saved_fd != fd_) return;
  RestoreTerminal();
  g_saved_fd = -1;
  for (size_t i = 0; i < kFatalSignals.size(); i++)
    if (g_handled[i]) std::signal(kFatalSignals[i], SIG_DFL);
}

TermKeys::TermKeys(Board& board, int fd, bool fd_taken_by_uart) : board_(board), fd_(fd), player_(board) {
  // The plug decides which PS/2 mode Tab leads to.
  decoder_.SetPs2Mouse(board.Ps2Plugged() == Ps2Plug::kMouse);
  if (fd_taken_by_uart) {
    why_not_ = "no keys are read: --uart1 stdio takes stdin";
  } else if (!isatty(fd)) {
    why_not_ = "no keys are read: stdin is not a terminal";
  } else {
    raw_.emplace(fd);
    // raw_ is kept only when raw mode is on, so Poll and Footer can take an empty raw_ to mean
    // that no keys are read; why_not_ then holds the reason.
    if (!raw_->Active()) {
      raw_.reset();
      why_not_ = "no keys are read: the terminal cannot be put in raw mode";
    }
  }
}

void TermKeys::Poll() {
  if (!raw_) return;
  std::string bytes;
  for (;;) {
    struct pollfd p {fd_, POLLIN, 0};
    // With VMIN and VTIME at 0 a read with nothing waiting returns 0, just like a closed terminal.
    // Asking poll first, with no timeout, keeps the two apart.
    if (::poll(&p, 1, 0) <= 0 || !(p.revents & (POLLIN | POLLHUP))) break;
    char buf[256];
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n <= 0) {
      // The terminal went away: no more keys, the view goes on.
      raw_.reset();
      why_not_ = "no keys are read: the terminal closed";
      break;
    }
    bytes.append(buf, static_cast<size_t>(n));
  }
  // Asked again on each call, so Tab and the help text follow the board's present plug.
  decoder_.SetPs2Mouse(board_.Ps2Plugged() == Ps2Plug::kMouse);
  // A lone Esc is told from an arrow's first byte by the pause after it.
  const std::vector<KeyAction> actions = bytes.empty() ? decoder_.Flush() : decoder_.Feed(bytes);
  // Returning here keeps the last status on show until another key is decoded.
  if (actions.empty()) return;
  std::string status;
  for (const KeyAction& a : actions) {
    if (a.kind == KeyAction::Kind::kQuit) {
      quit_ = true;
      // Keys that came after the quit key in the same batch are dropped.
      break;
    }
    if (a.kind == KeyAction::Kind::kRun) {
      if (!control_) {
        status = "run control is not offered in this run";
      } else if (a.text == "pause") {
        control_->Pause(!control_->Paused());
      } else if (a.text == "step") {
        control_->Step(board_.GetClock().Now(), Millis(static_cast<uint64_t>(a.detents)));
      } else {
        // 0.1x, 1x, 10x, max, round again.
        const double x = control_->Speed();
        // A speed of 0 stands for max. The limits lie between the steps, so no exact comparison of
        // doubles is needed: 0.1 gives 1, 1 gives 10, 10 gives 0 and 0 gives 0.1.
        control_->SetSpeed(x <= 0 ? 0.1 : x < 0.5 ? 1 : x < 5 ? 10 : 0);
      }
      continue;
    }
    const std::string line = player_.Apply(a);
    if (!line.empty()) status = line;
  }
  // Replaced even when empty, so a key that worked clears the complaint about an earlier one.
  status_ = status;
}

// Gives two lines: the mode's help, then the run state and the last status. Without raw mode the
// second line is the reason why no keys are read.
std::string TermKeys::Footer() const {
  if (!raw_) return "keys: none\n" + why_not_;
  std::string run;
  if (control_) {
    char text[96];
    std::snprintf(text, sizeof text, "%s at %s, speed %s", control_->Paused() ? "paused" : "running",
                  FormatTime(board_.GetClock().Now()).c_str(), RunControl::SpeedName(control_->Speed()).c_str());
    run = text;
    // The achieved speed is shown only while running and once there is a figure above 0.
    if (!control_->Paused() && control_->Achieved() > 0) {
      std::snprintf(text, sizeof text, " (achieved %.2fx)", control_->Achieved());
      run += text;
    }
    if (!status_.empty()) run += "; ";
  }
  return decoder_.Help() + "\n" + run + status_;
}

}  // namespace board
