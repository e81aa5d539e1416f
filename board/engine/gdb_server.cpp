/*
 * Speaks GDB's remote serial protocol with one TCP peer and turns its packets into calls on the
 * ARM engine. ServeGdb checks the engine's type, Listen opens the port, and Serve accepts a peer
 * and loops: ReadPacket strips the framing, Handle carries out the request and Send frames the
 * answer. A c packet keeps control inside Handle, where Continue runs the engine in short slices
 * until there is something to report. The methods share end_, which ends the loop once set,
 * last_signal_, which the next stop reply carries, and ack_, which both directions of the framing
 * obey.
 */
#include "gdb_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>

namespace board {

namespace {
// Signal numbers as gdb reads them in a stop reply: interrupted by the user, stopped at a
// breakpoint or after a step, and stopped for good.
constexpr int kSigInt = 2, kSigTrap = 5, kSigSegv = 11;
constexpr int kRegisters = 17;       // r0-r15, xpsr
constexpr int kGdbXpsrNumber = 25;   // xpsr's number in gdb's own arm-m register set
// 2048 bytes become 4096 hex digits, well within the packet size announced in the qSupported
// answer.
constexpr size_t kMaxMemoryRead = 0x800;

std::string Hex8(uint8_t b) {
  char buf[3];
  std::snprintf(buf, sizeof buf, "%02x", b);
  return buf;
}

std::string HexBytes(const uint8_t* p, size_t n) {
  std::string s;
  for (size_t i = 0; i < n; i++) s += Hex8(p[i]);
  return s;
}

// A register as gdb sends it: target byte order, little-endian.
std::string HexWord(uint32_t v) {
  // Lowest byte first: 0x08000120 goes out as "20010008".
  const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                        static_cast<uint8_t>(v >> 24)};
  return HexBytes(b, 4);
}

int Nibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// An empty string is valid and gives no bytes. After a bad digit out holds the bytes decoded so
// far, so callers must look at the result before using it.
bool ParseBytes(const std::string& hex, std::vector<uint8_t>& out) {
  if (hex.size() % 2) return false;
  out.clear();
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int hi = Nibble(hex[i]), lo = Nibble(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<uint8_t>(hi * 16 + lo));
  }
  return true;
}

// Takes exactly eight digits in target byte order, the reverse of HexWord. The top byte is widened
// before its shift, because shifting it as an int could run into the sign bit.
std::optional<uint32_t> ParseWord(const std::string& hex) {
  std::vector<uint8_t> b;
  if (hex.size() != 8 || !ParseBytes(hex, b)) return std::nullopt;
  return static_cast<uint32_t>(b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24));
}

// A number in hex, as in "m8000120,4"; nullopt on anything else.
std::optional<uint32_t> ParseNumber(const std::string& s) {
  // Eight digits fill 32 bits, so the loop below cannot overflow.
  if (s.empty() || s.size() > 8) return std::nullopt;
  uint32_t v = 0;
  for (char c : s) {
    const int n = Nibble(c);
    if (n < 0) return std::nullopt;
    // "1f" gives 1, then 1 * 16 + 15 = 31.
    v = v * 16 + static_cast<uint32_t>(n);
  }
  return v;
}

// With a start position of 0, rfind tests only the beginning of the string and does not search the
// rest.
bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }
}  // namespace

// A TCP socket, closed with the object; reads are buffered.
class GdbServer::Socket {
 public:
  // Takes ownership of the descriptor, so whoever passes it in must not close it.
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() { ::close(fd_); }
  int Fd() const { return fd_; }
  // The next byte; nullopt when the peer hung up or a signal came.
  std::optional<char> Read() {
    // Refills only when the buffer is used up. The poll waits without limit, and a signal makes it
    // fail, which the caller sees in the same way as a hang-up.
    if (pos_ == have_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, -1) <= 0) return std::nullopt;
      const ssize_t n = ::read(fd_, buf_, sizeof buf_);
      if (n <= 0) return std::nullopt;
      have_ = static_cast<size_t>(n);
      pos_ = 0;
    }
    return buf_[pos_++];
  }
  // Bytes waiting (or a hang-up to notice), waiting at most timeout_ms for them.
  bool Ready(int timeout_ms = 0) {
    // Buffered bytes have already left the kernel, so poll would not report them; they must be
    // checked first.
    if (pos_ < have_) return true;
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, timeout_ms) > 0;
  }
  bool Write(const std::string& s) {
    size_t done = 0;
    while (done < s.size()) {
      // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a vanished peer
      // into an error return instead of a SIGPIPE that would end the process.
      const ssize_t n = ::send(fd_, s.data() + done, s.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }

 private:
  int fd_;
  char buf_[4096];
  size_t have_ = 0, pos_ = 0;
};

GdbServer::GdbServer(ArmEngine& engine, const GdbRun& run, std::unique_ptr<Socket> listener)
    : engine_(engine), run_(run), listener_(std::move(listener)) {}

GdbServer::~GdbServer() { engine_.SetDebuggerAttached(false); }

std::unique_ptr<GdbServer> GdbServer::Listen(ArmEngine& engine, int port, const GdbRun& run, std::string& error) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = std::string("cannot open a socket for GDB: ") + std::strerror(errno);
    return nullptr;
  }
  // From here the Socket owns fd, so the error return below closes it.
  auto listener = std::make_unique<Socket>(fd);
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  // Binds to the loopback address, so only processes on this machine can connect.
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 1) != 0) {
    error = "cannot listen for GDB on port " + std::to_string(port) + ": " + std::strerror(errno) +
            "; choose another --gdb port";
    return nullptr;
  }
  return std::unique_ptr<GdbServer>(new GdbServer(engine, run, std::move(listener)));
}

// Serves a single connection. A failure before the connection stands sets error as well as
// returning kHungUp; a peer that goes away later gives kHungUp with error untouched.
GdbServer::End GdbServer::Serve(std::string& error) {
  pollfd p{listener_->Fd(), POLLIN, 0};
  // A signal ends the poll early. If it was a request to stop, the wait ends; any other EINTR just
  // polls again.
  while (::poll(&p, 1, -1) <= 0) {
    if (Interrupted()) return End::kInterrupted;
    if (errno != EINTR) {
      error = std::string("stopped while waiting for GDB: ") + std::strerror(errno);
      return End::kHungUp;
    }
  }
  const int fd = ::accept4(listener_->Fd(), nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) {
    error = std::string("cannot accept GDB's connection: ") + std::strerror(errno);
    return End::kHungUp;
  }
  // Packets are small and each side waits for the other's answer, so letting the kernel hold them
  // back to merge them would slow every exchange.
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  peer_ = std::make_unique<Socket>(fd);
  engine_.SetDebuggerAttached(true);
  std::string packet;
  while (!end_) {
    if (!ReadPacket(packet)) {
      end_ = End::kHungUp;
      break;
    }
    const std::string reply = Handle(packet);
    // For a kill by "k" the protocol expects no reply, and for the other two the peer is gone or
    // the simulator is ending. Detach, vKill and the end of the run also set end_, but their
    // replies are still sent before the loop condition ends it.
    if (packet == "k" || end_ == End::kHungUp || end_ == End::kInterrupted) break;  // no reply to give
    Send(reply);
    // Switched off only after the OK has gone out, because gdb still acknowledges that reply.
    if (packet == "QStartNoAckMode") ack_ = false;
  }
  engine_.SetDebuggerAttached(false);
  return *end_;
}

// Returns the body between '$' and '#', without its checksum. False means the connection gave no
// more bytes, even in the middle of a packet.
bool GdbServer::ReadPacket(std::string& packet) {
  for (;;) {
    auto c = peer_->Read();
    if (!c) return false;
    // Ctrl-C arrives as a bare byte outside any packet, so it has no checksum and gets no
    // acknowledgement. It is passed on as a one-byte packet for Handle.
    if (*c == '\x03') {
      packet = "\x03";
      return true;
    }
    if (*c != '$') continue;  // acks and noise
    std::string body;
    while ((c = peer_->Read()) && *c != '#') body += *c;
    if (!c) return false;
    const auto h1 = peer_->Read(), h2 = peer_->Read();
    if (!h1 || !h2) return false;
    unsigned sum = 0;
    for (char b : body) sum += static_cast<uint8_t>(b);
    const int given = Nibble(*h1) * 16 + Nibble(*h2);
    // The checksum is the byte sum modulo 256. On a mismatch "-" asks gdb to send the packet
    // again, and the loop waits for the new copy. Once acknowledgements are off the sum is not
    // checked.
    if (ack_ && given != static_cast<int>(sum & 0xFF)) {
      peer_->Write("-");
      continue;
    }
    if (ack_) peer_->Write("+");
    packet = body;
    return true;
  }
}

// Frames the payload with its checksum: "OK" is 0x4f + 0x4b = 0x9a and goes out as "$OK#9a". An
// empty payload becomes "$#00", the protocol's "not supported". With acknowledgements on, a "-"
// causes a resend, up to three sends in all.
void GdbServer::Send(const std::string& payload) {
  unsigned sum = 0;
  for (char b : payload) sum += static_cast<uint8_t>(b);
  const std::string framed = "$" + payload + "#" + Hex8(static_cast<uint8_t>(sum));
  for (int tries = 0; tries < 3; tries++) {
    if (!peer_->Write(framed) || !ack_) return;
    std::optional<char> c;
    while ((c = peer_->Read()) && *c != '+' && *c != '-') {
    }
    if (!c || *c == '+') return;
  }
}

std::string GdbServer::StopReply() const { return "S" + Hex8(static_cast<uint8_t>(last_signal_)); }

std::string GdbServer::ReadRegisters() {
  std::string s;
  for (int n = 0; n < kRegisters; n++) s += HexWord(engine_.ReadRegister(n));
  return s;
}

// Takes "ADDR,LEN" in hex. E01 means the request could not be parsed, E02 that the engine refused
// the address range.
std::string GdbServer::ReadMemory(const std::string& args) {
  const size_t comma = args.find(',');
  const auto addr = ParseNumber(args.substr(0, comma));
  const auto len = comma == std::string::npos ? std::nullopt : ParseNumber(args.substr(comma + 1));
  if (!addr || !len) return "E01";
  // A longer request is cut to the limit; the protocol allows a reply shorter than asked.
  std::vector<uint8_t> bytes(std::min<size_t>(*len, kMaxMemoryRead));
  if (!engine_.ReadMemory(*addr, bytes.size(), bytes.data())) return "E02";
  return HexBytes(bytes.data(), bytes.size());
}

// Takes "ADDR,LEN:BYTES": "20000000,2:beef" writes 0xbe and then 0xef. The length must match the
// decoded bytes, or nothing is written.
std::string GdbServer::WriteMemory(const std::string& args) {
  const size_t comma = args.find(','), colon = args.find(':');
  if (comma == std::string::npos || colon == std::string::npos || colon < comma) return "E01";
  const auto addr = ParseNumber(args.substr(0, comma));
  const auto len = ParseNumber(args.substr(comma + 1, colon - comma - 1));
  std::vector<uint8_t> bytes;
  if (!addr || !len || !ParseBytes(args.substr(colon + 1), bytes) || bytes.size() != *len) return "E01";
  return engine_.WriteMemory(*addr, bytes.size(), bytes.data()) ? "OK" : "E02";
}

// Checks for a reason to stop before each slice, so a program that has already stopped, or a run
// already at its end, is reported without running further.
std::string GdbServer::Continue() {
  Board& board = engine_.GetBoard();
  Clock& clock = board.GetClock();
  // Two things end the program for good: the engine's own stop reason, which goes first, and a
  // strict failure recorded in the board's log.
  auto why_stopped = [&]() -> std::string {
    if (!engine_.Stopped().empty()) return engine_.Stopped();
    const std::string& strict = board.Log().StrictFailure();
    return strict.empty() ? "" : "firmware error: " + strict;
  };
  const SimTime sim_start = clock.Now();
  const auto wall_start = std::chrono::steady_clock::now();
  for (;;) {
    std::string why = why_stopped();
    if (!why.empty()) {
      // gdb prints console output ('O' packets) before it reports the stop.
      why = "boardsim: " + why + "\n";
      Send("O" + HexBytes(reinterpret_cast<const uint8_t*>(why.data()), why.size()));
      last_signal_ = kSigSegv;
      return StopReply();
    }
    if (run_.end && clock.Now() >= *run_.end) {
      // The run is over: to the debugger, the program exited.
      end_ = End::kRunOver;
      return "W00";
    }
    if (Interrupted()) {
      end_ = End::kInterrupted;
      return "";
    }
    // Slices short enough that Ctrl-C is seen at once, however fast time goes.
    engine_.RunUntil(std::min(clock.Now() + Millis(1), run_.end.value_or(~SimTime{0})));
    // Tested before the pacing wait, so a breakpoint is reported without delay.
    if (engine_.AtBreakpoint()) {
      last_signal_ = kSigTrap;
      return StopReply();
    }
    int wait_ms = 0;
    if (run_.realtime) {
      // Wall time at which the simulated time reached now is due, counted from this continue, so
      // time spent halted is not caught up. With 5 ms simulated and 2 ms of wall time gone, the
      // wait is 3 ms; when the simulation lags it is 0.
      const auto due = wall_start + std::chrono::nanoseconds((clock.Now() - sim_start) * 1000 / kTicksPerUs);
      const auto ahead = std::chrono::duration_cast<std::chrono::milliseconds>(due - std::chrono::steady_clock::now());
      wait_ms = static_cast<int>(std::max<int64_t>(0, ahead.count()));
    }
    // The wait for input doubles as the pacing sleep, so a Ctrl-C or a hang-up cuts it short.
    if (peer_->Ready(wait_ms)) {
      const auto c = peer_->Read();
      if (!c) {
        end_ = End::kHungUp;
        return "";
      }
      if (*c == '\x03') {
        last_signal_ = kSigInt;
        return StopReply();
      }
    }
  }
}

// Dispatches on the first character; args is the rest. Requests that resume the program do not
// return until it stops again.
std::string GdbServer::Handle(const std::string& packet) {
  if (packet.empty()) return "";
  const std::string args = packet.substr(1);
  switch (packet[0]) {
    case '\x03': last_signal_ = kSigInt; return StopReply();
    case '?': return StopReply();
    case 'q':
      // PacketSize is in hex, so this allows packets of 16384 bytes.
      if (StartsWith(packet, "qSupported")) return "PacketSize=4000;QStartNoAckMode+";
      // Says the program existed before gdb came, so gdb by default detaches on quit instead of
      // killing it.
      if (packet == "qAttached") return "1";
      if (StartsWith(packet, "qSymbol")) return "OK";
      return "";
    case 'Q': return packet == "QStartNoAckMode" ? "OK" : "";
    // Thread selection and thread-alive queries: there is a single thread, so any choice is
    // accepted.
    case 'H':
    case 'T': return "OK";
    case 'g': return ReadRegisters();
    case 'G': {
      // Needs 17 registers of eight digits, 136 in all. A field that is not valid hex leaves its
      // register as it was.
      if (args.size() < kRegisters * 8) return "E01";
      for (int n = 0; n < kRegisters; n++)
        if (const auto v = ParseWord(args.substr(static_cast<size_t>(n) * 8, 8))) engine_.WriteRegister(n, *v);
      return "OK";
    }
    case 'p': {
      const auto n = ParseNumber(args);
      if (!n) return "E01";
      if (*n < 16) return HexWord(engine_.ReadRegister(static_cast<int>(*n)));
      // xpsr is accepted under the engine's number and under gdb's own, since gdb's choice depends
      // on the register set it uses.
      if (*n == ArmEngine::kXpsr || *n == kGdbXpsrNumber) return HexWord(engine_.ReadRegister(ArmEngine::kXpsr));
      return "xxxxxxxx";  // not on this core
    }
    case 'P': {
      const size_t eq = args.find('=');
      const auto n = ParseNumber(args.substr(0, eq));
      const auto v = eq == std::string::npos ? std::nullopt : ParseWord(args.substr(eq + 1));
      if (!n || !v) return "E01";
      if (*n < 16) engine_.WriteRegister(static_cast<int>(*n), *v);
      if (*n == ArmEngine::kXpsr || *n == kGdbXpsrNumber) engine_.WriteRegister(ArmEngine::kXpsr, *v);
      return "OK";
    }
    case 'm': return ReadMemory(args);
    case 'M': return WriteMemory(args);
    case 'Z':
    case 'z': {
      // Z0,ADDR,KIND: software breakpoints only; hardware breakpoints and
      // watchpoints (Z1-Z4) get the empty answer, and gdb says it cannot insert them.
      if (!StartsWith(args, "0,")) return "";
      // In "0,8000120,2" the search starts after "0,", and the address is the text up to the next
      // comma. The kind is ignored.
      const size_t comma = args.find(',', 2);
      const auto addr = ParseNumber(args.substr(2, comma - 2));
      if (!addr) return "E01";
      engine_.SetBreakpoint(*addr, packet[0] == 'Z');
      return "OK";
    }
    case 's':
    case 'c': {
      // The address is optional; without one the program resumes at its current pc.
      if (const auto addr = ParseNumber(args)) engine_.WriteRegister(15, *addr);
      if (packet[0] == 'c') return Continue();
      engine_.Step();
      last_signal_ = engine_.Stopped().empty() ? kSigTrap : kSigSegv;
      return StopReply();
    }
    case 'k': end_ = End::kKilled; return "";
    case 'v':
      if (StartsWith(packet, "vKill")) {
        end_ = End::kKilled;
        return "OK";
      }
      return "";
    case 'D': end_ = End::kDetached; return "OK";
    default: return "";
  }
}

// True only when the debugger detached without an error, which leaves the program to run on
// without it.
bool ServeGdb(Engine& engine, int port, const GdbRun& run, std::string& error) {
  auto* arm = dynamic_cast<ArmEngine*>(&engine);
  if (!arm) {
    error = "--gdb needs the ARM engine: give path/to/NAME.elf or --engine arm";
    return false;
  }
  auto server = GdbServer::Listen(*arm, port, run, error);
  if (!server) return false;
  std::cerr << "boardsim: waiting for GDB on port " << port << "\n";
  const GdbServer::End end = server->Serve(error);
  return error.empty() && end == GdbServer::End::kDetached;
}

}  // namespace board
