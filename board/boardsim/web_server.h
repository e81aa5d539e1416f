// The HTTP and WebSocket side of `--web`: civetweb serves the page's own
// files (built into boardsim) and one WebSocket per open page. Requests run
// on civetweb's threads; they only queue what pages send and hand back what
// the run posted, so the board itself is touched by the run's thread alone.
// A request whose Host or Origin is not this server's own is refused (403):
// another site in the browser cannot drive the board.
//
// Whatever a client sends, the server stays up and the page reachable:
// every connection has a worker thread of its own while it lasts, so the
// open pages are limited (kMaxPages, a few more than a person opens) and the
// rest of the threads serve requests; a request must arrive whole within
// kRequestTimeoutMs (slow senders are cut off) and a WebSocket whose client
// answers no ping is closed. A message that is not UTF-8 text, or larger
// than any message a page sends (kMaxMessage), never reaches the run: it is
// dropped with a line (TakeNotices) and its WebSocket closed with the
// standard code. What a client does wrong costs that client alone.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct mg_context;
struct mg_connection;

namespace board {

struct WebAddress {
  std::string host = "127.0.0.1";
  int port = 0;
};
// "[ADDR:]PORT": an IPv4 address (loopback unless given) and a port 1-65535.
std::optional<WebAddress> ParseWebAddress(std::string_view text, std::string& error);

struct WebAsset {
  const char* path;  // "/", "/board.js", ...
  const char* type;  // its Content-Type
  std::string_view body;
};
// The page's files, built in from board/boardsim/web.
const std::vector<WebAsset>& WebAssets();

// Whether a request with these Host and Origin headers (nullptr when absent)
// is for this server, listening on `address`; `local` lists the host's own
// addresses for a server on 0.0.0.0.
bool WebRequestAllowed(const WebAddress& address, const std::vector<std::string>& local, const char* host,
                       const char* origin);

// Where `text` stops being UTF-8 (RFC 3629: no overlong forms, surrogates or
// code points past U+10FFFF); nullopt when it is UTF-8 throughout.
std::optional<size_t> Utf8ErrorAt(std::string_view text);

class WebServer {
 public:
  static constexpr int kThreads = 64;
  static constexpr size_t kMaxPages = 16;
  static constexpr size_t kMaxMessage = 64 * 1024;      // the longest message a page sends is far shorter
  static constexpr size_t kMaxWaiting = 1024 * 1024;    // bytes of messages waiting for the run
  static constexpr int kRequestTimeoutMs = 5000;        // a request's head, whole, and every send
  static constexpr int kPingIntervalMs = 2000;          // a quiet WebSocket is pinged; unanswered ones close

  // nullptr and a one-line reason when it cannot listen.
  static std::unique_ptr<WebServer> Start(const WebAddress& address, std::string& error);
  ~WebServer();
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  struct Message {
    std::chrono::steady_clock::time_point arrived;
    std::string text;
  };
  // Text messages the pages sent since the last call, oldest first.
  std::vector<Message> TakeMessages();
  // Whether a page connected since the last call (it needs the whole state).
  bool TakeNewPage();
  // Lines about clients refused or dropped since the last call ("refused a
  // WebSocket: ..."), one each, repeats counted; for the run's log.
  std::vector<std::string> TakeNotices();
  // Sends a text message to every open page.
  void Broadcast(const std::string& text);
  // Serves GET `path` with content made on the run's thread at its next
  // Serve() call (the request waits for it).
  void AddProduced(const std::string& path, const char* type);
  // Answers waiting produced requests; called by the run between slices.
  void Serve(const std::function<std::string(const std::string& path)>& make);

  // civetweb's callbacks.
  int OnRequest(mg_connection* conn);
  int OnWsConnect(const mg_connection* conn);
  void OnWsReady(mg_connection* conn);
  int OnWsData(mg_connection* conn, int flags, char* data, size_t len);
  void OnWsClose(const mg_connection* conn);

 private:
  explicit WebServer(WebAddress address) : address_(std::move(address)) {}
  bool Allowed(const mg_connection* conn);
  int Refuse(mg_connection* conn, int status, const char* reason, const std::string& why);
  // Closes a WebSocket with `code` after a message that had to be dropped.
  int DropMessage(mg_connection* conn, uint16_t code, const std::string& why);
  void Note(std::string line);
  int TakeText(mg_connection* conn, std::string text);
  struct Pending;
  struct Page {
    bool ready = false;
    std::string partial;  // a fragmented text message so far
    bool fragmented = false;
  };
  struct Notice {
    std::string line;
    size_t times = 1;
  };

  WebAddress address_;
  std::vector<std::string> local_;
  mg_context* ctx_ = nullptr;
  std::mutex mutex_;
  std::map<const mg_connection*, Page> pages_;  // civetweb keeps one connection object a worker thread
  std::vector<Message> inbox_;
  size_t inbox_bytes_ = 0;
  std::vector<Notice> notices_;
  size_t notices_lost_ = 0;
  bool new_page_ = false;
  std::vector<std::pair<std::string, const char*>> produced_;
  std::vector<std::shared_ptr<Pending>> pending_;
  bool stopping_ = false;
};

}  // namespace board
