// A TCP port with one client at a time, for boardsim's raw byte streams (a
// UART's far end, the monitor): non-blocking, polled by the front that owns
// it. A second client is told in one line that the port is taken and closed.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace board {

struct TcpAddress {
  std::string host = "127.0.0.1";  // loopback unless an address is given
  int port = 0;
};
// "[ADDR:]PORT" with an IPv4 address; `option` names the option in the message.
std::optional<TcpAddress> ParseTcpAddress(std::string_view text, const std::string& option, std::string& error);

class TcpPort {
 public:
  // nullptr and a one-line reason when it cannot listen. `what` names the
  // port's use in the line a second client reads ("UART1", "the monitor").
  static std::unique_ptr<TcpPort> Listen(const TcpAddress& address, std::string what, std::string& error);
  ~TcpPort();
  TcpPort(const TcpPort&) = delete;
  TcpPort& operator=(const TcpPort&) = delete;

  // Takes a waiting client, refuses further ones, and returns the bytes the
  // client sent since the last call (at most `limit`; 0: it waits in the socket).
  std::string Poll(size_t limit = 4096);
  bool Connected() const { return client_ >= 0; }
  // A client came since the last call (true once per client).
  bool TakeNewClient() { return std::exchange(fresh_, false); }
  // To the client, if there is one; what it does not take yet waits (the newest 64 KiB).
  void Send(std::string_view bytes);
  void Flush();
  const TcpAddress& Address() const { return address_; }
  int Port() const { return address_.port; }

 private:
  TcpPort(int fd, TcpAddress address, std::string what) : listen_(fd), address_(std::move(address)), what_(std::move(what)) {}
  void Drop();
  int listen_ = -1;
  int client_ = -1;
  bool fresh_ = false;
  TcpAddress address_;
  std::string what_;
  std::string pending_;
};

}  // namespace board
