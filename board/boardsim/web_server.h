// The HTTP and WebSocket side of `--web`: civetweb serves the page's own
// files (built into boardsim) and one WebSocket per open page. Requests run
// on civetweb's threads; they only queue what pages send and hand back what
// the run posted, so the board itself is touched by the run's thread alone.
// A request whose Host or Origin is not this server's own is refused (403):
// another site in the browser cannot drive the board.
#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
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

class WebServer {
 public:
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
  struct Pending;

  WebAddress address_;
  std::vector<std::string> local_;
  mg_context* ctx_ = nullptr;
  std::mutex mutex_;
  std::set<mg_connection*> pages_;
  std::vector<Message> inbox_;
  bool new_page_ = false;
  std::vector<std::pair<std::string, const char*>> produced_;
  std::vector<std::shared_ptr<Pending>> pending_;
  bool stopping_ = false;
};

}  // namespace board
