/*
 * Serves the page's files and its WebSocket with civetweb, whose threads run the On... callbacks.
 * Those threads do not touch the simulation: they leave messages, notices and requests for
 * produced files in queues under mutex_. The run empties the queues with TakeMessages, TakeNotices
 * and Serve, and sends to the pages with Broadcast. A request for a produced file waits on a
 * promise until Serve fulfils it or the wait runs out. Requests and WebSocket upgrades must first
 * name the server's own address in their headers.
 */
#include "web_server.h"

#include "tcp_port.h"

#include <civetweb.h>
#include <ifaddrs.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <netinet/in.h>
#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <future>
#include <utility>

namespace board {

namespace {
// The longest a request waits for the run to call Serve; after that it is answered with 503, so a
// held run does not tie up a civetweb thread for good.
constexpr auto kProducedWait = std::chrono::seconds(5);

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::vector<std::string> LocalAddresses() {
  std::vector<std::string> out;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return out;
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN];
    const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
    if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) out.push_back(text);
  }
  freeifaddrs(list);
  return out;
}

WebServer* Self(void* cbdata) { return static_cast<WebServer*>(cbdata); }

// A second Host header makes the request's address ambiguous (a proxy may read the other).
int HostHeaders(const mg_request_info* info) {
  int hosts = 0;
  for (int i = 0; i < info->num_headers; i++) hosts += Lower(info->http_headers[i].name) == "host";
  return hosts;
}

// A callback's body: nothing it throws reaches civetweb's threads; the client is dropped with a line.
template <class F>
int Guarded(WebServer* server, void (WebServer::*note)(std::string), int dropped, F&& body) {
  // The value for a failed callback depends on its kind: 500 as the status of a request, 1 to
  // refuse a WebSocket, 0 to close one.
  try {
    return body();
  } catch (const std::exception& e) {
    (server->*note)(std::string("dropped a client after an error: ") + e.what());
  } catch (...) {
    (server->*note)("dropped a client after an error");
  }
  return dropped;
}

void Reply(mg_connection* conn, int status, const char* reason, const char* type, std::string_view body) {
  mg_printf(conn,
            "HTTP/1.1 %d %s\r\nContent-Type: %s\r\nContent-Length: %zu\r\nCache-Control: no-store\r\n"
            "X-Content-Type-Options: nosniff\r\nConnection: close\r\n\r\n",
            status, reason, type, body.size());
  // The body is written by length, not through the format string, because a PNG contains zero
  // bytes.
  mg_write(conn, body.data(), body.size());
}
}  // namespace

std::optional<WebAddress> ParseWebAddress(std::string_view text, std::string& error) {
  const std::optional<TcpAddress> t = ParseTcpAddress(text, "--web", error);
  if (!t) {
    error += ", e.g. --web 8080";
    return std::nullopt;
  }
  return WebAddress{t->host, t->port};
}

bool WebRequestAllowed(const WebAddress& address, const std::vector<std::string>& local, const char* host,
                       const char* origin) {
  if (!host) return false;
  const std::string port = ":" + std::to_string(address.port);
  std::vector<std::string> own;
  if (address.host == "0.0.0.0") {
    for (const std::string& a : local) own.push_back(a + port);
  } else {
    own.push_back(address.host + port);
  }
  if (address.host == "127.0.0.1" || address.host == "0.0.0.0") own.push_back("localhost" + port);
  const auto is_own = [&own](const std::string& h) { return std::find(own.begin(), own.end(), Lower(h)) != own.end(); };
  if (!is_own(host)) return false;
  if (!origin) return true;  // not a browser's cross-site request
  const std::string o = Lower(origin);
  return o.rfind("http://", 0) == 0 && is_own(o.substr(7));
}

// Returns the index where the first bad sequence starts, not that of the byte that broke it: for
// an a followed by a lone 0xC3 it is 1. Empty text has no error.
std::optional<size_t> Utf8ErrorAt(std::string_view text) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  for (size_t i = 0; i < text.size();) {
    const uint8_t b = byte(i);
    size_t n = 0;
    // Only the second byte ever has a narrower range. The bytes ED A0 80 would be a surrogate, and
    // they fail because A0 is above 9F.
    uint32_t lo = 0x80, hi = 0xBF;  // the range of the second byte
    if (b < 0x80) {
      i++;
      continue;
    } else if (b >= 0xC2 && b <= 0xDF) {
      n = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      n = 2;
      if (b == 0xE0) lo = 0xA0;  // overlong
      if (b == 0xED) hi = 0x9F;  // surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
      n = 3;
      if (b == 0xF0) lo = 0x90;  // overlong
      if (b == 0xF4) hi = 0x8F;  // past U+10FFFF
    } else {
      // Stray continuation bytes, 0xC0 and 0xC1 (always overlong) and everything from 0xF5 up
      // cannot start a character.
      return i;
    }
    for (size_t k = 1; k <= n; k++) {
      if (i + k >= text.size()) return i;
      const uint8_t c = byte(i + k);
      if (c < (k == 1 ? lo : 0x80) || c > (k == 1 ? hi : 0xBF)) return i;
    }
    i += n + 1;
  }
  return std::nullopt;
}

// One waiting request, shared by the civetweb thread that waits and the run that fulfils it.
// Shared ownership lets either side let go first, as happens when the wait runs out while Serve is
// at work.
struct WebServer::Pending {
  std::string path;
  std::promise<std::optional<std::string>> result;  // nullopt: it could not be made
};

namespace {
// Whether a socket can be bound to the address at all (any port): false when
// the address is not this machine's, whatever the port.
bool AddressIsOurs(const std::string& host) {
  // The port stays 0, so a port already in use cannot spoil the test. Where the test itself cannot
  // be made the answer is true, and Start then reports the general listening error.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  if (inet_pton(AF_INET, host.c_str(), &a.sin_addr) != 1) return true;
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return true;
  const bool ours = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 || errno != EADDRNOTAVAIL;
  close(fd);
  return ours;
}
}  // namespace

std::unique_ptr<WebServer> WebServer::Start(const WebAddress& address, std::string& error) {
  std::unique_ptr<WebServer> server(new WebServer(address));
  // Read once, before the threads exist. An address the machine gains later is not accepted by a
  // server on 0.0.0.0.
  server->local_ = LocalAddresses();
  if (!(mg_init_library(MG_FEATURES_WEBSOCKET) & MG_FEATURES_WEBSOCKET)) {
    error = "--web: this civetweb library was built without WebSocket support";
    return nullptr;
  }
  const std::string ports = address.host + ":" + std::to_string(address.port);
  // Named strings, because config holds pointers into them until mg_start2 has returned.
  const std::string threads = std::to_string(kThreads), timeout = std::to_string(kRequestTimeoutMs),
                    ping = std::to_string(kPingIntervalMs);
  const char* config[] = {"listening_ports", ports.c_str(), "num_threads", threads.c_str(),
                          "connection_queue", threads.c_str(), "enable_keep_alive", "no",
                          "request_timeout_ms", timeout.c_str(), "websocket_timeout_ms", ping.c_str(),
                          "enable_websocket_ping_pong", "yes", nullptr};
  mg_callbacks callbacks{};
  // Returning non-zero tells civetweb that the message has been dealt with, so it does not log it
  // itself.
  callbacks.log_message = [](const mg_connection*, const char*) { return 1; };  // errors reach the caller
  mg_init_data init{&callbacks, server.get(), config};
  char text[256] = "";
  unsigned code = 0;
  mg_error_data err{&code, text, sizeof text};
  server->ctx_ = mg_start2(&init, &err);
  if (!server->ctx_ && !AddressIsOurs(address.host)) {
    error = "cannot listen on " + ports + " for --web: " + address.host +
            " is not an address of this machine; give 127.0.0.1, 0.0.0.0 (every interface) or one of its addresses";
    return nullptr;
  }
  if (!server->ctx_) {
    error = "cannot listen on " + ports + " for --web" + (text[0] ? std::string(": ") + text : std::string()) +
            "; choose a free port (ports below 1024 need root), e.g. --web 8080";
    return nullptr;
  }
  // civetweb passes paths below / to this handler as well, so OnRequest has to answer unknown ones
  // with 404 itself.
  mg_set_request_handler(server->ctx_, "/", [](mg_connection* c, void* d) { return Self(d)->OnRequest(c); },
                         server.get());
  mg_set_websocket_handler(
      server->ctx_, "/ws", [](const mg_connection* c, void* d) { return Self(d)->OnWsConnect(c); },
      [](mg_connection* c, void* d) { Self(d)->OnWsReady(c); },
      [](mg_connection* c, int f, char* data, size_t n, void* d) { return Self(d)->OnWsData(c, f, data, n); },
      [](const mg_connection* c, void* d) { Self(d)->OnWsClose(c); }, server.get());
  return server;
}

WebServer::~WebServer() {
  {
    // Waiting requests are released first, because mg_stop waits for the threads that serve them.
    // The lock ends before mg_stop, since callbacks such as OnWsClose need mutex_ to finish.
    std::lock_guard lock(mutex_);
    stopping_ = true;
    for (auto& p : pending_) p->result.set_value(std::string());
    pending_.clear();
  }
  if (ctx_) mg_stop(ctx_);
}

bool WebServer::Allowed(const mg_connection* conn) {
  return WebRequestAllowed(address_, local_, mg_get_header(conn, "Host"), mg_get_header(conn, "Origin"));
}

void WebServer::Note(std::string line) {
  std::lock_guard lock(mutex_);
  // A line equal to the last one only raises its count, so a repeating client fills one entry.
  // Beyond 64 entries, lines are only counted. The function locks mutex_ itself, so callers
  // release it first.
  if (!notices_.empty() && notices_.back().line == line) {
    notices_.back().times++;
  } else if (notices_.size() < 64) {
    notices_.push_back({std::move(line)});
  } else {
    notices_lost_++;
  }
}

int WebServer::Refuse(mg_connection* conn, int status, const char* reason, const std::string& why) {
  Note("refused a request: " + why);
  Reply(conn, status, reason, "text/plain", std::to_string(status) + ": " + why + "\n");
  return status;
}

int WebServer::OnRequest(mg_connection* conn) {
  return Guarded(this, &WebServer::Note, 500, [&] {
    const mg_request_info* info = mg_get_request_info(conn);
    // Checked before Allowed, which looks at a single Host value and would not notice a second
    // one.
    if (const int hosts = HostHeaders(info); hosts > 1)
      return Refuse(conn, 400, "Bad Request", std::to_string(hosts) + " Host headers");
    if (!Allowed(conn)) {
      Reply(conn, 403, "Forbidden", "text/plain", "403: this board answers only pages of its own address\n");
      return 403;
    }
    const std::string uri = info->local_uri ? info->local_uri : "";
    if (std::strcmp(info->request_method, "GET") != 0 && std::strcmp(info->request_method, "HEAD") != 0) {
      Reply(conn, 405, "Method Not Allowed", "text/plain", "405: the board's page is read with GET\n");
      return 405;
    }
    for (const WebAsset& a : WebAssets())
      if (uri == a.path) {
        Reply(conn, 200, "OK", a.type, a.body);
        return 200;
      }
    const char* type = nullptr;
    {
      // The type is copied out and the lock released before the wait below; Serve needs the same
      // lock to fetch the request.
      std::lock_guard lock(mutex_);
      for (const auto& [path, t] : produced_)
        if (uri == path) type = t;
    }
    if (type) {
      auto pending = std::make_shared<Pending>();
      pending->path = uri;
      auto result = pending->result.get_future();
      {
        std::lock_guard lock(mutex_);
        if (!stopping_) pending_.push_back(pending);
      }
      if (result.wait_for(kProducedWait) != std::future_status::ready) {
        std::lock_guard lock(mutex_);
        // Removes the entry so that Serve does not make a body nobody reads. If Serve has taken it
        // already, nothing is found here and the late result is simply unused.
        pending_.erase(std::remove(pending_.begin(), pending_.end(), pending), pending_.end());
        Reply(conn, 503, "Service Unavailable", "text/plain", "503: the run is held (a debugger?); try again\n");
        return 503;
      }
      const std::optional<std::string> body = result.get();
      // No value means that making the file threw; Serve has left the reason as a notice.
      if (!body) {
        Reply(conn, 500, "Internal Server Error", "text/plain", "500: " + uri + " could not be made; see the run's log\n");
        return 500;
      }
      Reply(conn, 200, "OK", type, *body);
      return 200;
    }
    Reply(conn, 404, "Not Found", "text/plain", "404: the board's page has no such file\n");
    return 404;
  });
}

int WebServer::OnWsConnect(const mg_connection* c) {
  // civetweb hands the upgrade request over read-only; a refusal still answers it.
  auto* conn = const_cast<mg_connection*>(c);
  // In this callback 0 accepts the WebSocket and any other value refuses it.
  return Guarded(this, &WebServer::Note, 1, [&] {
    if (const int hosts = HostHeaders(mg_get_request_info(conn)); hosts > 1) {
      Refuse(conn, 400, "Bad Request", std::to_string(hosts) + " Host headers");
      return 1;
    }
    if (!Allowed(conn)) return 1;
    {
      std::lock_guard lock(mutex_);
      if (pages_.size() < kMaxPages) {
        // The place is taken before the handshake is complete, so pages still connecting count
        // towards kMaxPages. Broadcast skips the entry until OnWsReady marks it.
        pages_[conn] = Page{};
        return 0;
      }
    }
    Note("refused a WebSocket: " + std::to_string(kMaxPages) + " pages are open already; close one");
    Reply(conn, 503, "Service Unavailable", "text/plain",
          "503: " + std::to_string(kMaxPages) + " pages of this board are open already; close one\n");
    return 1;
  });
}

void WebServer::OnWsReady(mg_connection* conn) {
  Guarded(this, &WebServer::Note, 0, [&] {
    std::lock_guard lock(mutex_);
    // From here on frames may be sent. The flag set next makes the run send the full state, which
    // this page has not seen yet.
    pages_[conn].ready = true;
    new_page_ = true;
    return 0;
  });
}

int WebServer::DropMessage(mg_connection* conn, uint16_t code, const std::string& why) {
  Note("dropped a message from a page: " + why + "; its WebSocket closed");
  // The close code goes high byte first: 1007 is 0x03EF and is sent as 03 EF.
  const char payload[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
  mg_lock_connection(conn);
  mg_websocket_write(conn, MG_WEBSOCKET_OPCODE_CONNECTION_CLOSE, payload, sizeof payload);
  mg_unlock_connection(conn);
  // Returned through OnWsData, 0 makes civetweb close the connection.
  return 0;
}

int WebServer::TakeText(mg_connection* conn, std::string text) {
  if (const auto at = Utf8ErrorAt(text)) {
    char what[96];
    std::snprintf(what, sizeof what, "not UTF-8 text (byte %zu of %zu is 0x%02X)", *at + 1, text.size(),
                  static_cast<uint8_t>(text[*at]));
    return DropMessage(conn, 1007, what);
  }
  {
    std::lock_guard lock(mutex_);
    // Both the bytes and the number of messages are limited, since many tiny messages would stay
    // far below the byte limit.
    if (inbox_bytes_ + text.size() <= kMaxWaiting && inbox_.size() < 1024) {
      inbox_bytes_ += text.size();
      // The arrival time is taken here, not when the run collects the message, so the spacing
      // between inputs survives a slow run.
      inbox_.push_back({std::chrono::steady_clock::now(), std::move(text)});
      return 1;
    }
  }
  // A flooding page loses its newest messages; the run takes the rest at its pace.
  Note("dropped a message from a page: 1024 messages or 1 MiB wait for the run already");
  return 1;
}

int WebServer::OnWsData(mg_connection* conn, int flags, char* data, size_t len) {
  return Guarded(this, &WebServer::Note, 0, [&] {
    // The low four bits are the opcode and 0x80 marks the last frame. 0x81 is a whole text
    // message; 0x01, 0x00, 0x80 is one in three frames.
    const int opcode = flags & 0x0F;
    const bool fin = flags & 0x80;
    if (opcode == MG_WEBSOCKET_OPCODE_CONNECTION_CLOSE) return 0;
    if (opcode != MG_WEBSOCKET_OPCODE_TEXT && opcode != MG_WEBSOCKET_OPCODE_CONTINUATION) return 1;  // pings, binary
    std::string text;
    size_t too_long = 0;
    {
      std::lock_guard lock(mutex_);
      Page& page = pages_[conn];
      // A text frame starts a new message and drops any unfinished one. The fragmented mark tells
      // the continuation of a text from that of a binary message, whose first frame was ignored.
      if (opcode == MG_WEBSOCKET_OPCODE_TEXT) {
        page.partial.clear();
        page.fragmented = !fin;
      } else if (!page.fragmented) {
        return 1;  // the rest of a binary message
      }
      // Checked before appending, so the buffer never grows past kMaxMessage, however many frames
      // a message has. The swap also gives back its memory.
      if (page.partial.size() + len > kMaxMessage) {
        too_long = page.partial.size() + len;
        std::string().swap(page.partial);
        page.fragmented = false;
      } else {
        page.partial.append(data, len);
        if (!fin) return 1;
        page.fragmented = false;
        text.swap(page.partial);
      }
    }
    // Handled after the block has released mutex_, because DropMessage calls Note and TakeText
    // locks it again.
    if (too_long)
      return DropMessage(conn, 1009,
                         (fin ? "" : "more than ") + std::to_string(too_long) +
                             " bytes, longer than any message a page sends (" + std::to_string(kMaxMessage) + ")");
    return TakeText(conn, std::move(text));
  });
}

void WebServer::OnWsClose(const mg_connection* conn) {
  std::lock_guard lock(mutex_);
  pages_.erase(conn);
}

std::vector<std::string> WebServer::TakeNotices() {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  // A line noted three times in a row comes out once, with (3 times) after it.
  for (const Notice& n : notices_)
    out.push_back(n.times > 1 ? n.line + " (" + std::to_string(n.times) + " times)" : n.line);
  if (notices_lost_) out.push_back(std::to_string(notices_lost_) + " more lines like these left out");
  notices_.clear();
  notices_lost_ = 0;
  return out;
}

std::vector<WebServer::Message> WebServer::TakeMessages() {
  std::lock_guard lock(mutex_);
  std::vector<Message> out;
  out.swap(inbox_);
  // The whole inbox leaves at once, so its byte count starts again from zero.
  inbox_bytes_ = 0;
  return out;
}

bool WebServer::TakeNewPage() {
  std::lock_guard lock(mutex_);
  return std::exchange(new_page_, false);
}

void WebServer::Broadcast(const std::string& text) {
  // Held during the writes so that OnWsClose cannot remove a page while it is being written to. A
  // page that is slow to take data therefore also delays callbacks that need mutex_.
  std::lock_guard lock(mutex_);
  for (const auto& [page, state] : pages_) {
    if (!state.ready) continue;
    auto* c = const_cast<mg_connection*>(page);
    // Keeps this frame from mixing with one that another thread writes to the same connection,
    // such as the close frame in DropMessage.
    mg_lock_connection(c);
    mg_websocket_write(c, MG_WEBSOCKET_OPCODE_TEXT, text.data(), text.size());
    mg_unlock_connection(c);
  }
}

void WebServer::AddProduced(const std::string& path, const char* type) {
  std::lock_guard lock(mutex_);
  // The type is kept as a pointer, so it must outlive the server, as a string literal does.
  produced_.emplace_back(path, type);
}

void WebServer::Serve(const std::function<std::string(const std::string& path)>& make) {
  std::vector<std::shared_ptr<Pending>> todo;
  {
    std::lock_guard lock(mutex_);
    // The requests are taken out under the lock and made without it, so new ones can queue
    // meanwhile and Note can lock mutex_ if make throws.
    todo.swap(pending_);
  }
  for (auto& p : todo) {
    std::optional<std::string> body;
    try {
      body = make(p->path);
    } catch (const std::exception& e) {
      Note("could not make " + p->path + ": " + e.what());
    }
    // Set after a failure too, with no value, so that the waiting thread answers 500 at once and
    // does not sit out its wait.
    p->result.set_value(std::move(body));
  }
}

}  // namespace board
