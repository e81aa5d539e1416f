// `boardsim --web [ADDR:]PORT`: the board in a browser tab. The page shows
// the LCD pixel for pixel, the LEDs, the buzzer, the run's status and UART1's
// console; its buttons, encoder, PS/2 keyboard or mouse pad, console line and
// actions (reset, power cycle, faults, loop-backs, screenshot) reach the board
// as the operator's hands would. Every change is pushed over one WebSocket a
// page; nothing is sent while nothing changes.
//
// Messages (JSON objects, "t" names the kind). Page to board:
//   {"t":"button","name":"UP","down":true|false}   press / release (hold as long as you like)
//   {"t":"tap","name":"SELECT"}                     one press of 150 ms
//   {"t":"turn","n":1|-1}                           encoder detents (+ clockwise)
//   {"t":"key","name":"ENTER"} / {"t":"type","text":"abc"}   PS/2 keyboard
//   {"t":"mouse","dx":3,"dy":-1,"l":false,"r":false,"m":false}  PS/2 mouse packet
//   {"t":"ps2","plug":"keyboard|mouse|none"}
//   {"t":"uart","text":"help\n"} / {"t":"uart-line","baud":9600,"format":"8N1"}
//   {"t":"reset"} / {"t":"power-cycle"} / {"t":"fault","name":"hse","on":false}  (on: default true)
// Every input of the catalogue is a message this way: "t" its name, its
// arguments in the fields its record names (catalogue/web_messages.h).
//   {"t":"loopback","name":"rs485","on":true} / {"t":"link","up":false}   the Ethernet cable
//   {"t":"run","do":"pause|continue"} / {"t":"run","do":"step","ms":100} / {"t":"run","do":"speed","x":"10|max"}
//     run control, taken at once (also while the run holds); the status carries "run": paused, speed,
//     achieved (simulated seconds per wall second) and the simulated time in us
// Board to page: "hello" (names of faults, loop-backs, keys), "lcd" (1024
// bytes base64, row-major, 1 = dark; backlight), "leds", "buzzer", "parts"
// (the SD card: in the socket, blocks read and written; Ethernet: PHY
// ready, link, rate, activity, frames sent), "uart"
// (text the far end read), "status", "log" (why an input was not given).
// A malformed message is dropped with a line on stderr; the run goes on.
// GET /screenshot.png is the screen as PNG, GET /state.json what the page
// should show: the LCD as rows of 0/1, its text rows decoded, the status.
#pragma once
#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "lcd_text.h"
#include "run_control.h"
#include "session.h"
#include "web_server.h"

namespace board {

class WebFront {
 public:
  static constexpr SimTime kPeriod = Millis(20);
  static constexpr std::chrono::milliseconds kLcdInterval{40};
  static constexpr std::chrono::milliseconds kStatusInterval{1000};

  // nullptr and a one-line reason when the server cannot listen.
  static std::unique_ptr<WebFront> Start(const WebAddress& address, Session& session, std::ostream& log,
                                         std::string& error);
  ~WebFront();
  WebFront(const WebFront&) = delete;
  WebFront& operator=(const WebFront&) = delete;

  WebServer& Server() { return *server_; }
  // The free run's control, for the page's pause, step and speed (none: the page's run messages are refused).
  void SetRunControl(RunControl& control) { control_ = &control; }
  // Takes the page's messages, serves and pushes, as each tick does; the run
  // loop calls it while the run holds.
  void Poll();
  // Applies one message as if a page had sent it; false with why when it was dropped.
  bool Apply(const std::string& message, std::string& why);

 private:
  WebFront(Session& session, std::ostream& log) : session_(session), log_(log) {}
  void Tick();
  // A run-control message, taken at once; false with why when it is not one the page may send.
  bool ApplyRun(const std::string& message, std::string& why);
  RunControl* control_ = nullptr;
  void Push(bool all);
  std::string Hello() const;
  std::string PartsJson() const;
  std::string LcdMessage() const;
  std::string StatusMessage();
  std::string Produce(const std::string& path);

  Session& session_;
  std::ostream& log_;
  std::unique_ptr<WebServer> server_;
  Clock::EventId event_ = Clock::kNoEvent;
  uint64_t sent_lcd_changes_ = ~uint64_t{0};
  bool sent_backlight_ = false;
  uint32_t sent_leds_ = ~0u;
  int sent_buzzer_ = -1;
  std::string sent_status_, sent_parts_;
  uint64_t eth_sent_ = 0;  // frames the board put on the wire
  std::string uart_text_;
  std::optional<LcdText> decoder_;  // the program's font, for the text rows of /state.json
  std::chrono::steady_clock::time_point last_lcd_{}, last_status_{};
  // When the last input arrived and when it was given on the board.
  std::chrono::steady_clock::time_point last_input_wall_{};
  std::optional<SimTime> last_input_sim_;
};

}  // namespace board
