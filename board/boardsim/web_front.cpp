/*
 * Connects the simulated board to browser pages through a WebServer. A tick on the board's clock
 * calls Poll, which logs notices, takes the pages' messages, answers requests for produced files
 * and pushes what changed. Run control is applied at once, while other inputs are booked on the
 * simulated clock and reach the board through Apply. Listeners on UART1 and the Ethernet PHY only
 * collect text and counts, which Push and PartsJson report. The sent_ fields remember what the
 * pages were last told, so Push can leave out what is the same.
 */
#include "web_front.h"

#include <nlohmann/json.hpp>

#include <cstdlib>

#include "catalogue/quote.h"
#include "catalogue/web_messages.h"

#include "input_commands.h"
#include "lcd_text.h"
#include "models/eth_phy.h"
#include "models/sd_card.h"
#include "lcd_view.h"
#include "uart_commands.h"

namespace board {

namespace {
using nlohmann::json;

// Takes three bytes at a time as 24 bits and writes four digits of six bits. A short last group is
// padded with =: the single byte 0x4D gives the digits 19 and 16, so TQ==. The casts to uint8_t
// keep bytes from 0x80 up from being sign-extended into their neighbours.
std::string Base64(const std::string& bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t v = static_cast<uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<uint8_t>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) v |= static_cast<uint8_t>(bytes[i + 2]);
    out += kDigits[(v >> 18) & 63];
    out += kDigits[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[v & 63] : '=';
  }
  return out;
}

// The loop-back plugs of this board, which the page can pull or plug.
std::vector<std::string> Loopbacks(Board& board) {
  // Splits kLoopbackLines at each comma and space. For the last name find returns npos, which min
  // turns into the length, so the loop then ends. Names for which LoopbackPlugged has no value are
  // left out, and StatusMessage relies on that when it dereferences the result.
  std::vector<std::string> names;
  std::string all = kLoopbackLines;
  for (size_t at = 0; at < all.size();) {
    const size_t end = std::min(all.find(", ", at), all.size());
    std::string name = all.substr(at, end - at);
    if (LoopbackPlugged(board, name)) names.push_back(std::move(name));
    at = end + 2;
  }
  return names;
}

// Text of what the far end read: bytes as Latin-1 code points, a damaged
// character as U+FFFD, so the page shows garbage as garbage.
void AppendReceived(std::string& text, const SerialChar& c) {
  if (c.framing_error || c.parity_error || c.brk) {
    text += "\xEF\xBF\xBD";
  } else if (c.data < 0x80) {
    text += static_cast<char>(c.data);
  } else {
    // Two-byte UTF-8: 0xE9 becomes 0xC3 0xA9. This keeps uart_text_ valid UTF-8, without which the
    // JSON dump in Push would throw.
    text += static_cast<char>(0xC0 | (c.data >> 6));
    text += static_cast<char>(0x80 | (c.data & 0x3F));
  }
}

}  // namespace

std::unique_ptr<WebFront> WebFront::Start(const WebAddress& address, Session& session, std::ostream& log,
                                          std::string& error) {
  std::unique_ptr<WebFront> front(new WebFront(session, log));
  front->server_ = WebServer::Start(address, error);
  if (!front->server_) return nullptr;
  front->server_->AddProduced("/screenshot.png", "image/png");
  front->server_->AddProduced("/state.json", "application/json");
  session.GetBoard().Uart1Peer().OnReceive([f = front.get()](const SerialChar& c) { AppendReceived(f->uart_text_, c); });
  if (EthPhy* phy = session.GetBoard().Find<EthPhy>()) phy->OnTransmit([f = front.get()](const EthFrame&) { f->eth_sent_++; });
  front->event_ = session.GetBoard().GetClock().After(kPeriod, [f = front.get()] { f->Tick(); });
  return front;
}

WebFront::~WebFront() {
  session_.GetBoard().GetClock().Cancel(event_);
  server_.reset();  // no request is left waiting for the run
}

void WebFront::Tick() {
  // Books the next tick in simulated time. While the run holds that time stands still and no tick
  // comes, so Poll has to be called from outside then.
  event_ = session_.GetBoard().GetClock().After(kPeriod, [this] { Tick(); });
  Poll();
}

bool WebFront::ApplyRun(const std::string& message, std::string& why) {
  // Parsing without exceptions gives a discarded value for malformed text. That is no object, so
  // what stays empty and the message ends in the refusal that lists the accepted forms.
  const json m = json::parse(message, nullptr, false);
  const std::string what = m.is_object() && m.value("do", json()).is_string() ? m["do"].get<std::string>() : "";
  const char* forms = "run: expected {\"t\":\"run\",\"do\":\"pause\"|\"continue\"|\"step\" with \"ms\" 1-60000|"
                      "\"speed\" with \"x\" (0.001-1000 or \"max\")}";
  if (!control_) {
    why = "run: this run has no run control (a --script runs its own lines)";
    return false;
  }
  // A non-empty what means that m is an object. The value calls further down depend on this,
  // because json::value throws on any other type.
  if (what == "pause" || what == "continue") {
    control_->Pause(what == "pause");
  } else if (what == "step" && m.value("ms", json()).is_number_integer() && m["ms"].get<int64_t>() >= 1 &&
             m["ms"].get<int64_t>() <= 60000) {
    control_->Step(session_.Now(), Millis(static_cast<uint64_t>(m["ms"].get<int64_t>())));
  } else if (what == "speed" && m.value("x", json()).is_string() && RunControl::ParseSpeed(m["x"].get<std::string>())) {
    control_->SetSpeed(*RunControl::ParseSpeed(m["x"].get<std::string>()));
  } else {
    why = forms;
    return false;
  }
  // Clearing the time makes the status interval in Push count as over.
  last_status_ = {};  // the page sees the change at once
  return true;
}

void WebFront::Poll() {
  Board& board = session_.GetBoard();
  for (const std::string& line : server_->TakeNotices()) log_ << "boardsim: web: " << line << "\n" << std::flush;
  // Inputs keep the spacing they were given with (a button held 150 ms is
  // held 150 ms on the board), even when several arrive between two looks.
  for (WebServer::Message& m : server_->TakeMessages()) {
    // Run messages are handled here and not booked on the clock, since a paused clock would never
    // reach a booked continue.
    const json parsed = json::parse(m.text, nullptr, false);
    if (parsed.is_object() && parsed.value("t", json()) == "run") {
      std::string why;
      if (!ApplyRun(m.text, why)) {
        log_ << "boardsim: web: dropped a message from a page: " << why << "\n" << std::flush;
        // With the replace handler, bytes that are not UTF-8 become U+FFFD; the default handler
        // would throw on them.
        server_->Broadcast(json{{"t", "log"}, {"text", why}}.dump(-1, ' ', false, json::error_handler_t::replace));
      }
      continue;
    }
    // The input is due at the last input's board time plus the wall time between the two arrivals,
    // but never before now. If a press was given at 2.000 s and the release arrived 150 ms after
    // it, the release is due at 2.150 s, even if both are taken in one Poll at 2.000 s. If the
    // board is already at 2.300 s, it is given then.
    SimTime at = board.GetClock().Now();
    if (last_input_sim_) {
      const auto gap = std::chrono::duration_cast<std::chrono::microseconds>(m.arrived - last_input_wall_).count();
      at = std::max(at, *last_input_sim_ + static_cast<SimTime>(std::max<int64_t>(gap, 0)) * kTicksPerUs);
    }
    // This may lie in the future. Later inputs are measured from it, so they cannot overtake one
    // that is still waiting.
    last_input_sim_ = at;
    last_input_wall_ = m.arrived;
    board.GetClock().At(at, [this, text = std::move(m.text)] {
      std::string why;
      bool given = false;
      // Apply runs later as a clock event, so what it throws is caught here and does not unwind
      // through the simulation.
      try {
        given = Apply(text, why);
      } catch (const std::exception& e) {
        why = std::string("could not be given: ") + OneLine(e.what());
      }
      if (!given) {
        log_ << "boardsim: web: dropped a message from a page: " << why << "\n" << std::flush;
        server_->Broadcast(json{{"t", "log"}, {"text", why}}.dump(-1, ' ', false, json::error_handler_t::replace));
      }
    });
  }
  // Produce runs inside this call, on the run's side, so the server's threads never read the board
  // themselves.
  server_->Serve([this](const std::string& path) { return Produce(path); });
  // The server keeps one flag for new pages, not one for each, so a new page makes every open page
  // receive the full state again.
  const bool all = server_->TakeNewPage();
  if (all) server_->Broadcast(Hello());
  Push(all);
}

std::string WebFront::Produce(const std::string& path) {
  if (path == "/screenshot.png") return LcdPngBytes(session_.GetBoard().GetLcd());
  // What the page shows, for tests and scripts: the LCD as rows of 0/1, LEDs, status.
  const Mt12864j& lcd = session_.GetBoard().GetLcd();
  json rows = json::array();
  for (int y = 0; y < Mt12864j::kHeight; y++) {
    std::string row;
    for (int x = 0; x < Mt12864j::kWidth; x++) row += lcd.Pixel(x, y) ? '1' : '0';
    rows.push_back(row);
  }
  json text = json::array();
  // Built on the first request for the state and kept. If that fails, text stays an empty array
  // and the next request tries again.
  if (!decoder_) {
    std::string error;
    decoder_ = LcdText::FromProgram(session_.GetEngine(), error);
  }
  for (int row = 0; decoder_ && row < LcdText::kRows; row++) text.push_back(decoder_->Decode(lcd, row));
  json leds = json::array();
  for (int i = 0; i < Leds::kCount; i++) leds.push_back(session_.GetBoard().GetLeds().On(i));
  return json{{"lcd", rows},
              {"text", text},
              {"backlight", lcd.Backlight()},
              {"leds", leds},
              {"buzzer", session_.GetBoard().GetBuzzer().Sounding()},
              {"status", session_.Status()},
              {"sim_us", session_.Now() / kTicksPerUs}, {"paused", control_ && control_->Paused()},
              {"parts", json::parse(PartsJson())}}
      .dump();
}

std::string WebFront::PartsJson() const {
  // Parts that not every board has: the SD card's socket and its traffic.
  Board& board = session_.GetBoard();
  // A part the board does not have gets no key at all, so a reader can tell it from a part that is
  // idle.
  json parts = json::object();
  if (const SdCard* sd = board.Find<SdCard>())
    parts["sd"] = {{"present", sd->Present()}, {"read", sd->BlocksRead()}, {"written", sd->BlocksWritten()}};
  // The Ethernet PHY: READY, the link, the line rate, its activity LED (LED3), the frames the board sent and
  // the frames from the far end the wire could not carry.
  if (const EthPhy* phy = board.Find<EthPhy>())
    parts["eth"] = {{"ready", phy->Ready()},
                    {"link", phy->LinkUp()},
                    {"mbits", phy->LineRate() / 1'000'000},
                    {"activity", (phy->Status() & (1u << 3)) != 0},
                    {"sent", eth_sent_},
                    {"dropped", phy->DroppedAtLineRate()}};
  return parts.dump();
}

std::string WebFront::Hello() const {
  json faults = json::array();
  for (const FaultInfo& f : FaultSet::Known()) faults.push_back({{"name", f.name}, {"what", f.what}});
  json buttons = json::array();
  for (const ButtonInfo& b : Buttons::Known()) buttons.push_back(b.name);
  return json{{"t", "hello"}, {"faults", faults}, {"buttons", buttons}, {"loopbacks", Loopbacks(session_.GetBoard())}}
      .dump();
}

std::string WebFront::LcdMessage() const {
  const Mt12864j& lcd = session_.GetBoard().GetLcd();
  // One bit a pixel, the leftmost in the high bit. With 128 pixels a row, x 10 and y 2 give bit
  // 266, which is byte 33 and mask 0x20.
  std::string bits(Mt12864j::kWidth * Mt12864j::kHeight / 8, '\0');
  for (int y = 0; y < Mt12864j::kHeight; y++)
    for (int x = 0; x < Mt12864j::kWidth; x++)
      if (lcd.Pixel(x, y)) bits[(y * Mt12864j::kWidth + x) / 8] |= static_cast<char>(0x80 >> (x % 8));
  return json{{"t", "lcd"}, {"backlight", lcd.Backlight()}, {"px", Base64(bits)}}.dump();
}

std::string WebFront::StatusMessage() {
  Board& board = session_.GetBoard();
  json loopbacks = json::object();
  for (const std::string& name : Loopbacks(board)) loopbacks[name] = *LoopbackPlugged(board, name);
  const char* plug = board.Ps2Plugged() == Ps2Plug::kKeyboard ? "keyboard"
                     : board.Ps2Plugged() == Ps2Plug::kMouse  ? "mouse"
                                                              : "none";
  const SerialPeer& peer = board.Uart1Peer();
  // Without run control the page is told of a run that is not paused, at speed max, with 0
  // achieved.
  json run = {{"paused", control_ && control_->Paused()},
              {"speed", control_ ? RunControl::SpeedName(control_->Speed()) : "max"},
              {"achieved", control_ ? control_->Achieved() : 0.0},
              {"sim_us", session_.Now() / kTicksPerUs}};
  return json{{"t", "status"},
              {"text", session_.Status()},
              {"run", run},
              {"faults", board.Faults().Active()},
              {"loopbacks", loopbacks},
              {"ps2", plug},
              {"uart", {{"baud", peer.Baud()}, {"format", peer.Format().Describe()}}}}
      .dump();
}

void WebFront::Push(bool all) {
  Board& board = session_.GetBoard();
  const auto now = std::chrono::steady_clock::now();
  const Mt12864j& lcd = board.GetLcd();
  // The change count is stored only when a picture is sent, so a change inside the 40 ms wait is
  // not lost: it still differs at a later Push. The wait is wall time, whatever speed the
  // simulation has.
  const bool lcd_changed = lcd.Changes() != sent_lcd_changes_ || lcd.Backlight() != sent_backlight_;
  if (all || (lcd_changed && now - last_lcd_ >= kLcdInterval)) {
    server_->Broadcast(LcdMessage());
    sent_lcd_changes_ = lcd.Changes();
    sent_backlight_ = lcd.Backlight();
    last_lcd_ = now;
  }
  // Bit i stands for LED i, so LEDs 0 and 3 alone give 9.
  uint32_t leds = 0;
  for (int i = 0; i < Leds::kCount; i++)
    if (board.GetLeds().On(i)) leds |= 1u << i;
  if (all || leds != sent_leds_) {
    server_->Broadcast(json{{"t", "leds"}, {"on", leds}}.dump());
    sent_leds_ = leds;
  }
  const int buzzer = board.GetBuzzer().Sounding() ? 1 : 0;
  if (all || buzzer != sent_buzzer_) {
    server_->Broadcast(json{{"t", "buzzer"}, {"on", buzzer == 1}}.dump());
    sent_buzzer_ = buzzer;
  }
  std::string indicators = json{{"t", "parts"}, {"parts", json::parse(PartsJson())}}.dump();
  if (all || indicators != sent_parts_) {
    server_->Broadcast(indicators);
    sent_parts_ = std::move(indicators);
  }
  // This text goes out once and is then dropped, so a page opened later starts with what is
  // received from then on.
  if (!uart_text_.empty()) {
    server_->Broadcast(json{{"t", "uart"}, {"text", uart_text_}}.dump());
    uart_text_.clear();
  }
  // The simulated time moves all the time: the status goes out once a second, or at once when more changed.
  if (all || now - last_status_ >= kStatusInterval) {
    std::string status = StatusMessage();
    // The status holds the simulated time, so it differs at each interval while the run moves; in
    // a paused run an unchanged one is not sent again.
    if (all || status != sent_status_) server_->Broadcast(status);
    sent_status_ = std::move(status);
    last_status_ = now;
  }
}

bool WebFront::Apply(const std::string& message, std::string& why) {
  const std::optional<WebCall> call = ParseWebMessage(message, why);
  if (!call) return false;
  // Give reports success as an empty string. Any other text is the reason, put on one line for the
  // log and the page.
  const std::string problem = Give(session_, *call->action, call->args);
  if (!problem.empty()) {
    why = call->kind + ": " + OneLine(problem);
    return false;
  }
  return true;
}

}  // namespace board
