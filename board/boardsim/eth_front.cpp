/*
 * Connects the simulated wire to a Linux TAP device and a pcap file. ParseEthOption stores the
 * choices, and Start opens them and hooks into the PHY. Frames the board sends go from the
 * transmit hook to the capture and the TAP; frames from the TAP are read by Poll, padded and put
 * on the wire, and the arrival hook captures them. Poll runs from a repeating event on the board's
 * clock and also from WaitUntil while a run waits for the wall clock. The hooks and the event hold
 * a plain pointer to the front, so it has to live as long as frames flow, and the session has to
 * outlive it.
 */
#include "eth_front.h"

#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>

#include "catalogue/quote.h"
#include "eth_frames.h"
#include "models/eth_mac.h"
#include "options.h"

namespace board {

namespace {
// Simulated time: while the board runs, a frame can wait on the TAP for up to 1 ms of it.
constexpr SimTime kPollPeriod = Millis(1);
constexpr size_t kMaxFrame = 1514;  // without the frame check sequence
constexpr const char* kForms = "none, tap:IFNAME or pcap:DIR";

// IFNAMSIZ counts the closing zero, hence the test for "not shorter". Spaces and slashes are
// refused, so the name can stand unquoted in the shell commands of Start's hint.
bool GoodIfName(const std::string& n) {
  if (n.empty() || n.size() >= IFNAMSIZ) return false;
  for (char c : n)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.')) return false;
  return true;
}

// Written in native byte order; a pcap reader works out the order from the magic number at the
// start of the file.
void Put32(std::FILE* f, uint32_t v) { std::fwrite(&v, 4, 1, f); }
void Put16(std::FILE* f, uint16_t v) { std::fwrite(&v, 2, 1, f); }
}  // namespace

bool IsEthOption(const std::string& name) { return name == "--eth"; }

// May be called once per --eth. "none" leaves earlier choices in place, a repeated TAP must have
// the same name, and a later pcap folder replaces an earlier one.
bool ParseEthOption(const std::string& value, Options& out, std::string& error) {
  if (value == "none") return true;
  if (value.rfind("tap:", 0) == 0) {
    const std::string name = value.substr(4);
    if (!GoodIfName(name)) {
      error = "bad interface name " + Quote(name) + " in --eth " + Shown(value) +
              "; expected 1 to 15 letters, digits, '_', '-' or '.' (e.g. tap:tap0)";
      return false;
    }
    if (!out.eth_tap.empty() && out.eth_tap != name) {
      error = "--eth " + value + ": the board has one Ethernet port, already on tap:" + out.eth_tap;
      return false;
    }
    out.eth_tap = name;
    return true;
  }
  // Without a folder name, "pcap:" falls through to the error below.
  if (value.rfind("pcap:", 0) == 0 && value.size() > 5) {
    out.eth_pcap = value.substr(5);
    return true;
  }
  error = "unknown Ethernet front-end " + Quote(value) + " for --eth; accepted: " + kForms;
  return false;
}

std::unique_ptr<PcapWriter> PcapWriter::Create(const std::string& path, std::string& error) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  Put32(f, 0xA1B2C3D4u);  // microsecond time stamps, in this machine's byte order
  // Format version 2.4, then two zero fields, then a length limit of 65535, which is above any
  // Ethernet frame here, so none is marked as cut.
  Put16(f, 2);
  Put16(f, 4);
  Put32(f, 0);
  Put32(f, 0);
  Put32(f, 65535);
  Put32(f, 1);  // Ethernet
  // Makes the file a valid, empty capture before the first frame comes.
  std::fflush(f);
  return std::unique_ptr<PcapWriter>(new PcapWriter(f));
}

PcapWriter::~PcapWriter() { std::fclose(f_); }

// Each record is seconds, the rest in microseconds, the stored length and the original length,
// which are equal because frames are stored whole. A frame at 2.5 s gets 2 and 500000.
void PcapWriter::Write(SimTime at, const std::vector<uint8_t>& frame) {
  const uint64_t us = at / kTicksPerUs;
  Put32(f_, static_cast<uint32_t>(us / 1'000'000));
  Put32(f_, static_cast<uint32_t>(us % 1'000'000));
  Put32(f_, static_cast<uint32_t>(frame.size()));
  Put32(f_, static_cast<uint32_t>(frame.size()));
  std::fwrite(frame.data(), 1, frame.size(), f_);
  // Flushed per frame so the capture can be read during a run and keeps its frames if the process
  // dies.
  std::fflush(f_);
}

// Everything that can fail comes before the hooks are set, so an early return never leaves the PHY
// pointing at a destroyed front.
std::unique_ptr<EthFront> EthFront::Start(const Options& options, Session& session, std::string& error) {
  std::unique_ptr<EthFront> f(new EthFront(session));
  if (!options.eth_pcap.empty()) {
    const std::string& dir = options.eth_pcap;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec || !std::filesystem::is_directory(dir, ec)) {
      error = "cannot make the capture folder " + dir + " for --eth pcap:" + dir + ": " +
              (ec ? ec.message() : std::string("it is not a folder")) + "; give a folder you can write";
      return nullptr;
    }
    std::string why;
    f->pcap_ = PcapWriter::Create((std::filesystem::path(dir) / "ethernet.pcap").string(), why);
    if (!f->pcap_) {
      error = why + " for --eth pcap:" + dir + "; give a folder you can write";
      return nullptr;
    }
  }
  if (!options.eth_tap.empty()) {
    const std::string& name = options.eth_tap;
    const std::string hint = "; make it first with: sudo ip tuntap add dev " + name +
                             " mode tap user $USER && sudo ip link set " + name + " up (or run as root)";
    // Non-blocking, because Poll reads until nothing is left; a blocking read would halt the
    // simulation there.
    const int fd = open("/dev/net/tun", O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      error = std::string("cannot open /dev/net/tun for --eth tap:") + name + ": " + std::strerror(errno) +
              (errno == ENOENT ? "; load the tun module (modprobe tun)" : hint);
      return nullptr;
    }
    // Zeroed first, so the copy of at most 15 characters stays terminated. IFF_NO_PI drops the
    // 4-byte prefix, which makes each read and write a bare Ethernet frame.
    struct ifreq ifr {};
    ifr.ifr_flags = IFF_TAP | IFF_NO_PI;
    std::strncpy(ifr.ifr_name, name.c_str(), IFNAMSIZ - 1);
    if (ioctl(fd, TUNSETIFF, &ifr) < 0) {
      // Saved because close may change errno. The descriptor is closed by hand here since the
      // front does not own it yet.
      const int e = errno;
      close(fd);
      error = "cannot open the TAP device " + name + " for --eth tap:" + name + ": " + std::strerror(e) +
              (e == EINVAL ? "; " + name + " exists but is not a TAP device (use another name)" : hint);
      return nullptr;
    }
    f->tap_fd_ = fd;
  }
  EthPhy& phy = session.GetBoard().Get<EthPhy>();
  EthFront* self = f.get();
  phy.OnTransmit([self](const EthFrame& frame) {
    if (self->pcap_) self->pcap_->Write(self->session_.Now(), frame);
    if (self->tap_fd_ >= 0 && write(self->tap_fd_, frame.data(), frame.size()) < 0) self->tap_write_errors_++;
  });
  // Arrivals are captured here and not in Poll, which would record TAP frames twice.
  phy.OnArrive([self](const EthFrame& frame) {
    if (self->pcap_) self->pcap_->Write(self->session_.Now(), frame);
  });
  if (f->HasTap()) f->SchedulePoll();
  return f;
}

EthFront::~EthFront() {
  // The pending event would otherwise call Poll on a destroyed object.
  session_.GetBoard().GetClock().Cancel(poll_event_);
  if (tap_fd_ >= 0) close(tap_fd_);
}

// Each event fires once and schedules the next, so poll_event_ holds the one still pending, which
// the destructor cancels.
void EthFront::SchedulePoll() {
  poll_event_ = session_.GetBoard().GetClock().After(kPollPeriod, [this] {
    Poll();
    SchedulePoll();
  });
}

void EthFront::Poll() {
  if (tap_fd_ < 0) return;
  EthPhy& phy = session_.GetBoard().Get<EthPhy>();
  // Larger than kMaxFrame, so an oversized frame shows up as too long and is skipped, not cut to a
  // size that passes.
  uint8_t buf[2048];
  for (;;) {
    const ssize_t n = read(tap_fd_, buf, sizeof buf);
    if (n <= 0) return;
    if (static_cast<size_t>(n) < 14 || static_cast<size_t>(n) > kMaxFrame) continue;  // no such frame on a cable
    Bytes frame(buf, buf + n);
    PadFrame(frame);
    phy.FromWire(std::move(frame));
  }
}

// Returns early once a TAP frame has arrived, so callers cannot take the time as reached. Time
// left is cut to whole milliseconds: with 0.7 ms to go it returns at once.
void EthFront::WaitUntil(std::chrono::steady_clock::time_point until) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    if (tap_fd_ < 0) {
      std::this_thread::sleep_until(until);
      return;
    }
    pollfd p{tap_fd_, POLLIN, 0};
    // On a timeout or an interrupted wait the loop works out the time left afresh.
    if (poll(&p, 1, static_cast<int>(left.count())) > 0) {
      // A frame: onto the wire now, and the board runs on to answer it.
      Poll();
      return;
    }
  }
}

}  // namespace board
