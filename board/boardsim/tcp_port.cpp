/*
 * Serves a raw byte stream to one TCP client without blocking its caller. Listen opens the socket,
 * and the owner then calls Poll again and again to take in a client, push out waiting bytes and
 * read new ones. Send queues in pending_, and Flush empties that as far as the socket allows. A
 * lost connection, noticed while reading or writing, leads to Drop, after which the next client
 * can be taken.
 */
#include "tcp_port.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace board {

namespace {
constexpr size_t kMaxPending = 64 * 1024;
}

std::optional<TcpAddress> ParseTcpAddress(std::string_view text, const std::string& option, std::string& error) {
  TcpAddress a;
  std::string_view port = text;
  const size_t colon = text.rfind(':');
  // Without a colon the default host stays. An empty host, as in :5000, is refused by inet_pton.
  if (colon != std::string_view::npos) {
    a.host = std::string(text.substr(0, colon));
    port = text.substr(colon + 1);
    in_addr probe{};
    if (inet_pton(AF_INET, a.host.c_str(), &probe) != 1) {
      error = "malformed address \"" + a.host + "\" for " + option +
              "; expected [ADDR:]PORT with an IPv4 address such as 127.0.0.1 or 0.0.0.0 (all interfaces)";
      return std::nullopt;
    }
  }
  // Five digits at most keep stoi within int, the largest being 99999. Other text becomes 0 and
  // fails the range test, so both cases share one message.
  const bool digits = !port.empty() && port.size() <= 5 &&
                      std::all_of(port.begin(), port.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
  const int value = digits ? std::stoi(std::string(port)) : 0;
  if (value < 1 || value > 65535) {
    error = "malformed port \"" + std::string(port) + "\" for " + option + "; expected [ADDR:]PORT with a port 1-65535";
    return std::nullopt;
  }
  a.port = value;
  return a;
}

// Expects a host that ParseTcpAddress has accepted. The descriptor belongs to this function until
// the TcpPort takes it over, so the failure path closes it.
std::unique_ptr<TcpPort> TcpPort::Listen(const TcpAddress& address, std::string what, std::string& error) {
  std::signal(SIGPIPE, SIG_IGN);  // a client that hangs up ends its connection, not boardsim
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(address.port));
  inet_pton(AF_INET, address.host.c_str(), &addr.sin_addr);
  const int on = 1;
  // SO_REUSEADDR lets a new run bind the port while connections of the previous one linger in
  // TIME_WAIT.
  if (fd < 0 || ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 4) != 0) {
    error = "cannot listen on " + address.host + ":" + std::to_string(address.port) + " for " + what + ": " +
            std::strerror(errno) + "; choose a free port or another address";
    if (fd >= 0) ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<TcpPort>(new TcpPort(fd, address, std::move(what)));
}

TcpPort::~TcpPort() {
  // One last try: what the socket does not take at once is lost.
  Flush();
  Drop();
  if (listen_ >= 0) ::close(listen_);
}

void TcpPort::Drop() {
  if (client_ >= 0) ::close(client_);
  client_ = -1;
  // Keeps the next client from getting bytes meant for this one.
  pending_.clear();
}

std::string TcpPort::Poll(size_t limit) {
  // Loops until nobody is waiting, so of several newcomers the first gets a free port and the
  // others are turned away in the same call.
  for (;;) {
    const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) break;
    if (client_ < 0) {
      client_ = fd;
      fresh_ = true;
      continue;
    }
    const std::string line = "boardsim: " + what_ + " already has a client; one at a time\n";
    [[maybe_unused]] const ssize_t n = ::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
    ::close(fd);
  }
  Flush();
  std::string got;
  // Tested after Flush, which may have dropped the client.
  if (client_ < 0 || limit == 0) return got;
  got.resize(limit);
  const ssize_t n = ::recv(client_, got.data(), got.size(), 0);
  if (n > 0) {
    got.resize(static_cast<size_t>(n));
    return got;
  }
  // recv gives 0 on an orderly close. The three excepted errors just mean that no bytes could be
  // read this time.
  if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) Drop();  // the client hung up
  return {};
}

void TcpPort::Send(std::string_view bytes) {
  if (client_ < 0) return;
  pending_.append(bytes);
  // The oldest bytes go: 65000 waiting and 1000 new make 66000, so the first 464 are erased and
  // 65536 stay.
  if (pending_.size() > kMaxPending) pending_.erase(0, pending_.size() - kMaxPending);
  Flush();
}

// A partial send erases just the part that was taken. A full socket leaves the rest for a later
// call; another error drops the client, which also ends the loop.
void TcpPort::Flush() {
  while (client_ >= 0 && !pending_.empty()) {
    const ssize_t n = ::send(client_, pending_.data(), pending_.size(), MSG_NOSIGNAL);
    if (n > 0) {
      pending_.erase(0, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      break;
    } else {
      Drop();
    }
  }
}

}  // namespace board
