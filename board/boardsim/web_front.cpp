#include "web_front.h"

#include <nlohmann/json.hpp>

#include <cstdlib>

#include "input_commands.h"
#include "lcd_text.h"
#include "models/eth_phy.h"
#include "models/sd_card.h"
#include "lcd_view.h"
#include "uart_commands.h"

namespace board {

namespace {
using nlohmann::json;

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
    text += static_cast<char>(0xC0 | (c.data >> 6));
    text += static_cast<char>(0x80 | (c.data & 0x3F));
  }
}

const json* Field(const json& m, const char* name, json::value_t type) {
  auto it = m.find(name);
  if (it == m.end()) return nullptr;
  if (it->type() == type) return &*it;
  if (type == json::value_t::number_integer && it->is_number_integer()) return &*it;
  return nullptr;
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
  Board& board = session_.GetBoard();
  event_ = board.GetClock().After(kPeriod, [this] { Tick(); });
  for (const std::string& line : server_->TakeNotices()) log_ << "boardsim: web: " << line << "\n" << std::flush;
  // Inputs keep the spacing they were given with (a button held 150 ms is
  // held 150 ms on the board), even when several arrive between two looks.
  for (WebServer::Message& m : server_->TakeMessages()) {
    SimTime at = board.GetClock().Now();
    if (last_input_sim_) {
      const auto gap = std::chrono::duration_cast<std::chrono::microseconds>(m.arrived - last_input_wall_).count();
      at = std::max(at, *last_input_sim_ + static_cast<SimTime>(std::max<int64_t>(gap, 0)) * kTicksPerUs);
    }
    last_input_sim_ = at;
    last_input_wall_ = m.arrived;
    board.GetClock().At(at, [this, text = std::move(m.text)] {
      std::string why;
      if (!Apply(text, why)) {
        log_ << "boardsim: web: dropped a message from a page: " << why << "\n" << std::flush;
        server_->Broadcast(json{{"t", "log"}, {"text", why}}.dump(-1, ' ', false, json::error_handler_t::replace));
      }
    });
  }
  server_->Serve([this](const std::string& path) { return Produce(path); });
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
  if (!decoder_) {
    std::string error;
    decoder_ = LcdText::FromProgram(session_.GetEngine(), error);
  }
  for (int row = 0; decoder_ && row < LcdText::kRows; row++) text.push_back(decoder_->Decode(lcd, row));
  return json{{"lcd", rows}, {"text", text}, {"backlight", lcd.Backlight()}, {"status", session_.Status()},
              {"parts", json::parse(PartsJson())}}
      .dump();
}

std::string WebFront::PartsJson() const {
  // Parts that not every board has: the SD card's socket and its traffic.
  Board& board = session_.GetBoard();
  json parts = json::object();
  if (const SdCard* sd = board.Find<SdCard>())
    parts["sd"] = {{"present", sd->Present()}, {"read", sd->BlocksRead()}, {"written", sd->BlocksWritten()}};
  // The Ethernet PHY: READY, the link, the line rate, its activity LED (LED3) and the frames the board sent.
  if (const EthPhy* phy = board.Find<EthPhy>())
    parts["eth"] = {{"ready", phy->Ready()},
                    {"link", phy->LinkUp()},
                    {"mbits", phy->LineRate() / 1'000'000},
                    {"activity", (phy->Status() & (1u << 3)) != 0},
                    {"sent", eth_sent_}};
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
  return json{{"t", "status"},
              {"text", session_.Status()},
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
  const bool lcd_changed = lcd.Changes() != sent_lcd_changes_ || lcd.Backlight() != sent_backlight_;
  if (all || (lcd_changed && now - last_lcd_ >= kLcdInterval)) {
    server_->Broadcast(LcdMessage());
    sent_lcd_changes_ = lcd.Changes();
    sent_backlight_ = lcd.Backlight();
    last_lcd_ = now;
  }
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
  if (!uart_text_.empty()) {
    server_->Broadcast(json{{"t", "uart"}, {"text", uart_text_}}.dump());
    uart_text_.clear();
  }
  // The simulated time moves all the time: the status goes out once a second, or at once when more changed.
  if (all || now - last_status_ >= kStatusInterval) {
    std::string status = StatusMessage();
    if (all || status != sent_status_) server_->Broadcast(status);
    sent_status_ = std::move(status);
    last_status_ = now;
  }
}

bool WebFront::Apply(const std::string& message, std::string& why) {
  const json m = json::parse(message, nullptr, false);
  if (m.is_discarded() || !m.is_object()) {
    why = "not a JSON object: " + message.substr(0, 80);
    return false;
  }
  const json* kind = Field(m, "t", json::value_t::string);
  if (!kind) {
    why = "no \"t\" naming the kind of message: " + message.substr(0, 80);
    return false;
  }
  const std::string t = kind->get<std::string>();
  Board& board = session_.GetBoard();
  const auto text = [&](const char* name) -> const std::string* {
    const json* f = Field(m, name, json::value_t::string);
    return f ? f->get_ptr<const std::string*>() : nullptr;
  };
  const auto flag = [&](const char* name) {
    const json* f = Field(m, name, json::value_t::boolean);
    return f && f->get<bool>();
  };
  if (t == "button" || t == "tap") {
    const std::string* name = text("name");
    const auto button = name ? Buttons::Find(*name) : std::nullopt;
    if (!button) {
      why = t + ": \"name\" must be one of " + Buttons::KnownNames();
      return false;
    }
    if (t == "tap")
      TapButton(board, *button);
    else if (flag("down"))
      board.GetButtons().Press(*button);
    else
      board.GetButtons().Release(*button);
    return true;
  }
  if (t == "turn") {
    const json* n = Field(m, "n", json::value_t::number_integer);
    if (!n || n->get<long long>() == 0 || n->get<long long>() < -10 || n->get<long long>() > 10) {
      why = "turn: \"n\" must be a whole number of detents from -10 to 10, not 0";
      return false;
    }
    TurnEncoder(board, static_cast<int>(n->get<long long>()));
    return true;
  }
  if (t == "key" || t == "type") {
    const std::string* arg = text(t == "key" ? "name" : "text");
    if (!arg) {
      why = t + ": needs \"" + (t == "key" ? "name" : "text") + "\"";
      return false;
    }
    std::string error;
    if (!(t == "key" ? PressKey(board, *arg, error) : TypeText(board, *arg, error))) {
      why = t + ": " + error;
      return false;
    }
    return true;
  }
  if (t == "mouse") {
    const json* dx = Field(m, "dx", json::value_t::number_integer);
    const json* dy = Field(m, "dy", json::value_t::number_integer);
    if (!dx || !dy || std::abs(dx->get<long long>()) > 255 || std::abs(dy->get<long long>()) > 255) {
      why = "mouse: \"dx\" and \"dy\" must be whole numbers from -255 to 255";
      return false;
    }
    std::string error;
    if (!MoveMouse(board, static_cast<int>(dx->get<long long>()), static_cast<int>(dy->get<long long>()), flag("l"),
                   flag("r"), flag("m"), error)) {
      why = "mouse: " + error;
      return false;
    }
    return true;
  }
  if (t == "ps2") {
    const std::string* plug = text("plug");
    if (!plug || (*plug != "keyboard" && *plug != "mouse" && *plug != "none")) {
      why = "ps2: \"plug\" must be keyboard, mouse or none";
      return false;
    }
    board.PlugPs2(*plug == "keyboard" ? Ps2Plug::kKeyboard : *plug == "mouse" ? Ps2Plug::kMouse : Ps2Plug::kNone);
    return true;
  }
  if (t == "uart") {
    const std::string* data = text("text");
    if (!data || data->size() > 4096) {
      why = "uart: needs \"text\" of at most 4096 bytes";
      return false;
    }
    board.Uart1Peer().Send(*data);
    return true;
  }
  if (t == "uart-line") {
    const json* baud = Field(m, "baud", json::value_t::number_integer);
    const std::string* format = text("format");
    const auto f = format ? ParseSerialFormat(*format) : std::nullopt;
    if (!baud || baud->get<long long>() < 50 || baud->get<long long>() > 4000000 || !f) {
      why = "uart-line: needs \"baud\" 50-4000000 and \"format\" such as 8N1, 7E1, 8O2";
      return false;
    }
    board.Uart1Peer().SetLine(static_cast<uint64_t>(baud->get<long long>()), *f);
    return true;
  }
  if (t == "link") {
    EthPhy* phy = board.Find<EthPhy>();
    const json* up = Field(m, "up", json::value_t::boolean);
    if (!phy || !up) {
      why = phy ? "link: needs \"up\": true or false" : "link: this board has no Ethernet PHY";
      return false;
    }
    phy->SetLink(up->get<bool>());
    return true;
  }
  if (t == "reset") {
    board.ChipReset("reset pin");
    return true;
  }
  if (t == "power-cycle") {
    board.PowerCycle(0);
    return true;
  }
  if (t == "fault") {
    const std::string* name = text("name");
    if (!name || !FaultSet::IsKnown(*name)) {
      why = "fault: \"name\" must be one of " + FaultSet::KnownNames();
      return false;
    }
    board.Faults().Add(*name);
    return true;
  }
  if (t == "loopback") {
    const std::string* name = text("name");
    if (!name || !SetLoopback(board, *name, flag("on"))) {
      why = std::string("loopback: \"name\" must be one of ") + kLoopbackLines;
      return false;
    }
    return true;
  }
  why = "unknown kind \"" + t + "\"";
  return false;
}

}  // namespace board
