// boardsim's Ethernet side: the board's wire on a Linux TAP device (Linux
// ping and arping reach the board through it) and a capture of every frame
// both ways in a pcap file that tshark and Wireshark read.
//   --eth tap:IFNAME   open the existing TAP IFNAME (or make it when allowed)
//   --eth pcap:DIR     write DIR/ethernet.pcap (DIR is made when missing)
//   --eth none         neither (the default); the option repeats
// Frames from the TAP are padded to 60 bytes as a network card pads them;
// the board's frames go to the TAP as sent. Capture times are simulated time.
#pragma once
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/sim_time.h"
#include "session.h"

namespace board {

struct Options;

bool IsEthOption(const std::string& name);
// Checks and stores one --eth value; false with a message naming it and the forms.
bool ParseEthOption(const std::string& value, Options& out, std::string& error);

// Writes frames as a pcap file (microsecond time stamps, Ethernet link type).
class PcapWriter {
 public:
  // nullptr and why when the file cannot be made.
  static std::unique_ptr<PcapWriter> Create(const std::string& path, std::string& error);
  ~PcapWriter();
  void Write(SimTime at, const std::vector<uint8_t>& frame);

 private:
  explicit PcapWriter(std::FILE* f) : f_(f) {}
  std::FILE* f_;
};

class EthFront {
 public:
  // Opens what the options ask for; nullptr and a line with the fix when a
  // TAP cannot be opened or the capture folder cannot be written.
  static std::unique_ptr<EthFront> Start(const Options& options, Session& session, std::string& error);
  ~EthFront();
  EthFront(const EthFront&) = delete;
  EthFront& operator=(const EthFront&) = delete;

  bool HasTap() const { return tap_fd_ >= 0; }
  // Frames waiting on the TAP go onto the board's wire.
  void Poll();
  // Waits for the wall clock to reach `until`, handing TAP frames to the
  // board as they come (a free run paced to the wall clock).
  void WaitUntil(std::chrono::steady_clock::time_point until);

 private:
  explicit EthFront(Session& session) : session_(session) {}
  void SchedulePoll();

  Session& session_;
  int tap_fd_ = -1;
  std::unique_ptr<PcapWriter> pcap_;
  Clock::EventId poll_event_ = Clock::kNoEvent;
  uint64_t tap_write_errors_ = 0;
};

}  // namespace board
