/*
 * Connects the far end of UART1 to a pseudo-terminal, a TCP port or boardsim's own stdin and
 * stdout. Output takes the listener's path: characters gather in an Outlet, which is flushed when
 * it fills up and at each poll. Input takes the path of Poll, an event on the board's clock that
 * books its own successor every millisecond and reads more only while UART1 receives and the
 * peer's queue has room. Line settings follow the terminal program in pty mode and the firmware's
 * UART1 in TCP mode. The listener can outlive the front, so it holds the Outlet and not the front.
 */
#include "uart_front.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "options.h"
#include "uart_commands.h"

namespace board {

namespace {
constexpr SimTime kPollPeriod = Millis(1);
constexpr size_t kMaxQueued = 4096;         // bytes waiting at the far end before input is read again
constexpr size_t kMaxPending = 64 * 1024;   // output nobody reads: the newest is kept
constexpr size_t kFlushAt = 4096;
constexpr const char* kPtyHint =
    "; boardsim needs a usable /dev/ptmx and /dev/pts and a free file descriptor, or use --uart1 stdio";

struct SpeedCode {
  speed_t code;
  uint64_t baud;
};
// A speed_t is a code that need not equal the rate, as with B9600 on Linux, so rates are looked up
// here.
constexpr SpeedCode kSpeeds[] = {
    {B50, 50},         {B75, 75},         {B110, 110},       {B134, 134},         {B150, 150},
    {B200, 200},       {B300, 300},       {B600, 600},       {B1200, 1200},       {B1800, 1800},
    {B2400, 2400},     {B4800, 4800},     {B9600, 9600},     {B19200, 19200},     {B38400, 38400},
    {B57600, 57600},   {B115200, 115200}, {B230400, 230400}, {B460800, 460800},   {B500000, 500000},
    {B576000, 576000}, {B921600, 921600}, {B1000000, 1000000}, {B1500000, 1500000}, {B2000000, 2000000},
};

// Reads a termios control word as a serial format: CS7 with PARENB alone gives 7 data bits, even
// parity and 1 stop bit. With CMSPAR the parity bit is constant, and PARODD then picks One over
// Zero.
SerialFormat FormatOf(tcflag_t cflag) {
  SerialFormat f;
  switch (cflag & CSIZE) {
    case CS5: f.data_bits = 5; break;
    case CS6: f.data_bits = 6; break;
    case CS7: f.data_bits = 7; break;
    default: f.data_bits = 8; break;
  }
  f.stop_bits = (cflag & CSTOPB) ? 2 : 1;
  if (!(cflag & PARENB))
    f.parity = SerialFormat::Parity::None;
  else if (cflag & CMSPAR)
    f.parity = (cflag & PARODD) ? SerialFormat::Parity::One : SerialFormat::Parity::Zero;
  else
    f.parity = (cflag & PARODD) ? SerialFormat::Parity::Odd : SerialFormat::Parity::Even;
  return f;
}

// Limits the comparison in FollowTermios to the format, so that a change of other control flags
// does not count as a new line setting.
constexpr tcflag_t kFormatBits = CSIZE | CSTOPB | PARENB | PARODD | CMSPAR;
}  // namespace

// Where UART1's output goes; outlives the front in the peer's listener.
struct SerialFront::Outlet {
  int fd = -1;
  // Once set it stays set, and the listener then drops further output.
  bool broken = false;
  std::string pending;
  std::shared_ptr<TcpPort> tcp;  // a TCP client instead of fd
  void Flush() {
    if (tcp) {
      // The port takes all of the pending text at once, so the limit at the end of Flush does not
      // come into play for TCP.
      tcp->Send(pending);
      pending.clear();
      return;
    }
    while (fd >= 0 && !broken && !pending.empty()) {
      const ssize_t n = write(fd, pending.data(), pending.size());
      if (n > 0) {
        // A write may take part of the text: of 10 bytes with 4 written, 6 stay at the front for
        // the next pass.
        pending.erase(0, static_cast<size_t>(n));
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        // The reader is slow, not gone: the rest waits for the next Flush, so the simulation does
        // not block on it.
        break;
      } else {
        broken = true;  // nobody reads any more (a closed pipe)
      }
    }
    // With 70000 bytes pending the oldest 4464 go, leaving 65536.
    if (pending.size() > kMaxPending) pending.erase(0, pending.size() - kMaxPending);
  }
};

std::unique_ptr<SerialFront> SerialFront::Start(const Options& options, Session& session, std::string& error) {
  std::unique_ptr<SerialFront> f(new SerialFront(session));
  // No Outlet, listener or poll event exists in this mode, which is why the destructor tests out_.
  if (options.uart1 == "none") return f;
  f->out_ = std::make_shared<Outlet>();
  if (options.uart1.rfind("tcp:", 0) == 0) {
    const auto address = ParseTcpAddress(options.uart1.substr(4), "--uart1 tcp:", error);
    if (!address) return nullptr;
    f->tcp_ = TcpPort::Listen(*address, "UART1", error);
    if (!f->tcp_) return nullptr;
    f->out_->tcp = f->tcp_;
    std::cerr << "boardsim: UART1 is on TCP " << address->host << ":" << address->port
              << " (one client at a time: nc " << address->host << " " << address->port
              << "); the far end follows UART1's line settings; lines end on LF, no echo" << std::endl;
  } else if (options.uart1 == "pty") {
    // O_NOCTTY keeps the pty from becoming boardsim's controlling terminal; O_NONBLOCK makes a
    // full pty return EAGAIN instead of stopping the run.
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
      // The message is built before close, which could change errno.
      error = std::string("cannot create a pseudo-terminal for --uart1 pty: ") + std::strerror(errno) + kPtyHint;
      if (master >= 0) close(master);
      return nullptr;
    }
    const char* name = ptsname(master);
    const int slave = name ? open(name, O_RDWR | O_NOCTTY | O_NONBLOCK) : -1;
    termios t{};
    if (slave < 0 || tcgetattr(slave, &t) != 0) {
      error = std::string("cannot open the pseudo-terminal for --uart1 pty: ") + std::strerror(errno) + kPtyHint;
      if (slave >= 0) close(slave);
      close(master);
      return nullptr;
    }
    // A raw line at the firmware's start-up settings, until the terminal program sets its own.
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    cfsetispeed(&t, B115200);
    cfsetospeed(&t, B115200);
    tcsetattr(slave, TCSANOW, &t);
    f->is_pty_ = true;
    f->in_fd_ = master;
    // The slave side stays open here for the front's whole life, so the master sees no hang-up
    // when a terminal program leaves and the next one can connect.
    f->slave_fd_ = slave;
    f->out_->fd = master;
    f->pty_path_ = name;
    // Recorded as already seen, so the first poll does not report boardsim's own settings as a
    // change.
    f->last_cflag_ = t.c_cflag & kFormatBits;
    f->last_speed_ = cfgetospeed(&t);
    // The board's terminal ends a line on LF and echoes nothing: the hints map Enter and echo locally.
    std::cerr << "boardsim: UART1 is on " << f->pty_path_ << " at 115200 8N1; lines end on LF, no echo: "
              << "picocom -b 115200 --omap crlf --echo " << f->pty_path_ << ", or socat - " << f->pty_path_
              << ",raw,echo=0 (screen " << f->pty_path_ << " 115200: end lines with Ctrl-J, no echo)" << std::endl;
  } else {
    std::signal(SIGPIPE, SIG_IGN);  // a closed stdout ends the output, not boardsim
    f->in_fd_ = STDIN_FILENO;
    f->out_->fd = STDOUT_FILENO;
  }
  std::shared_ptr<Outlet> out = f->out_;
  session.GetBoard().Uart1Peer().OnReceive([out](const SerialChar& c) {
    // Covers both a reader that has gone and a front that has been destroyed, since the destructor
    // clears fd and tcp.
    if ((out->fd < 0 && !out->tcp) || out->broken) return;
    out->pending += static_cast<char>(c.data);
    // A burst between two polls is written in portions; smaller amounts wait for the next poll.
    if (out->pending.size() >= kFlushAt) out->Flush();
  });
  SerialFront* self = f.get();
  // The event holds a bare pointer to the front, so it must be cancelled before the front goes.
  f->poll_event_ = session.GetBoard().GetClock().After(kPollPeriod, [self] { self->Poll(); });
  return f;
}

SerialFront::~SerialFront() {
  // Order matters: stop the poll, flush the last output, detach the Outlet from its descriptor,
  // and close after that. Otherwise the listener could write to a closed or reused descriptor.
  // Stdin and stdout are left open, as the front did not open them.
  session_.GetBoard().GetClock().Cancel(poll_event_);
  if (out_) {
    out_->Flush();
    out_->fd = -1;
    out_->tcp = nullptr;
  }
  if (is_pty_) {
    if (slave_fd_ >= 0) close(slave_fd_);
    if (in_fd_ >= 0) close(in_fd_);
  }
}

void SerialFront::FollowTermios() {
  termios t{};
  // Asked on the master, this gives the settings that the terminal program made on the slave side.
  if (tcgetattr(in_fd_, &t) != 0) return;
  const unsigned long cflag = t.c_cflag & kFormatBits;
  const unsigned long speed = cfgetospeed(&t);
  if (cflag == last_cflag_ && speed == last_speed_) return;
  // Stored before the lookup, so an unknown rate is reported once and not at every poll.
  last_cflag_ = cflag;
  last_speed_ = speed;
  uint64_t baud = 0;
  for (const SpeedCode& s : kSpeeds)
    if (s.code == speed) baud = s.baud;
  SerialPeer& peer = session_.GetBoard().Uart1Peer();
  const SerialFormat format = FormatOf(t.c_cflag);
  if (!baud) {
    std::cerr << "boardsim: the terminal program on " << pty_path_ << " chose a baud rate the far end does not know; "
              << "it stays at " << peer.Baud() << std::endl;
    // The old rate stays, but a new format chosen along with the unknown rate is still applied.
    baud = peer.Baud();
  }
  peer.SetLine(baud, format);
  std::cerr << "boardsim: UART1's far end now " << baud << " " << format.Describe() << ", as the terminal program set "
            << pty_path_ << std::endl;
}

void SerialFront::FollowUart() {
  // The far end is set as the firmware set UART1, once it has a baud rate.
  Uart& uart = session_.GetBoard().GetUart(1);
  SerialPeer& peer = session_.GetBoard().Uart1Peer();
  if (!uart.Period().Valid()) return;
  // Rounds to the nearest whole rate, 115384.6 to 115385, because the divided clock seldom gives
  // an integer. The peer is touched only when rate or format differs.
  const uint64_t baud = static_cast<uint64_t>(uart.Baud() + 0.5);
  if (baud != peer.Baud() || !(uart.Format() == peer.Format())) peer.SetLine(baud, uart.Format());
}

void SerialFront::Poll() {
  out_->Flush();
  if (is_pty_) FollowTermios();
  if (tcp_) {
    FollowUart();
    SerialPeer& peer = session_.GetBoard().Uart1Peer();
    const bool ready = session_.GetBoard().GetUart(1).Receiving() && peer.Queued() < kMaxQueued;
    // Asks for no more than the queue's free room: with 1000 bytes queued, 3096. The test in ready
    // also keeps the unsigned subtraction from going below zero.
    const std::string got = tcp_->Poll(ready ? kMaxQueued - peer.Queued() : 0);
    if (!got.empty()) peer.Send(got);
    poll_event_ = session_.GetBoard().GetClock().After(kPollPeriod, [this] { Poll(); });
    return;
  }
  SerialPeer& peer = session_.GetBoard().Uart1Peer();
  // Input waits until the firmware has UART1 receiving, as a terminal
  // program's user waits for the board to start.
  const bool ready = session_.GetBoard().GetUart(1).Receiving();
  // The limit is tested before the read, so 4095 queued bytes plus a full buffer can bring the
  // queue to 8191.
  if (ready && in_fd_ >= 0 && !in_eof_ && peer.Queued() < kMaxQueued) {
    pollfd p{in_fd_, POLLIN, 0};
    // The zero timeout matters for stdin, which is not set non-blocking: a read without waiting
    // input would halt the board. POLLHUP counts as ready so that the read can find the end of a
    // closed pipe.
    if (poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR))) {
      char buf[kMaxQueued];
      const ssize_t n = read(in_fd_, buf, sizeof buf);
      if (n > 0)
        peer.Send(std::string_view(buf, static_cast<size_t>(n)));
      else if (n == 0 || (errno != EAGAIN && errno != EINTR && errno != EWOULDBLOCK))
        in_eof_ = !is_pty_;  // stdin ended; a pty only waits for its next program
    }
  }
  poll_event_ = session_.GetBoard().GetClock().After(kPollPeriod, [this] { Poll(); });
}

}  // namespace board
