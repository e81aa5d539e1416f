// boardsim's serial side: UART1's far end on a pseudo-terminal (picocom,
// screen or socat open the printed path) or on boardsim's own stdin and
// stdout, and the loop-back plugs of the RS485 and CAN lines.
// On a pseudo-terminal the far end takes the baud rate and frame format the
// terminal program sets (115200 8N1 until it sets one), as a PC's serial
// port does; on stdio it stays at 115200 8N1. Input is held until the
// firmware has UART1's receiver on. On a TCP port (nc, socat, PuTTY raw)
// the far end follows the line settings the firmware programs into UART1.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "session.h"
#include "tcp_port.h"

namespace board {

struct Options;

// --uart1 pty|stdio|tcp:[ADDR:]PORT|none (the options table parses it).

class SerialFront {
 public:
  // Plugs the loop-backs and connects UART1 as the options ask; nullptr and
  // why when the connection cannot be made.
  static std::unique_ptr<SerialFront> Start(const Options& options, Session& session, std::string& error);
  ~SerialFront();
  SerialFront(const SerialFront&) = delete;
  SerialFront& operator=(const SerialFront&) = delete;

  struct Outlet;

 private:
  SerialFront(Session& session) : session_(session) {}
  void Poll();
  void FollowTermios();
  void FollowUart();

  Session& session_;
  int in_fd_ = -1;
  int slave_fd_ = -1;  // held open so the line stays up between terminal programs
  bool is_pty_ = false;
  bool in_eof_ = false;
  std::string pty_path_;
  std::shared_ptr<Outlet> out_;
  std::shared_ptr<TcpPort> tcp_;
  unsigned long last_cflag_ = 0;
  unsigned long last_speed_ = 0;
  Clock::EventId poll_event_ = Clock::kNoEvent;
};

}  // namespace board
