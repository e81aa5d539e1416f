// boardsim's command line.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "core/sim_time.h"
#include "session.h"
#include "web_server.h"

namespace board {

struct Options {
  SessionOptions session;
  std::optional<std::string> script;
  std::optional<SimTime> run_for;
  std::optional<bool> realtime;  // unset: pace only interactive runs
  bool help = false;
  // Front-ends.
  std::optional<std::string> screenshot;  // PNG of the screen at exit
  std::string lcd = "none";               // term: live view in the terminal
  bool print_lcd = false;                 // the 8 text rows at exit
  std::optional<int> gdb_port;            // GDB remote-protocol server (ARM engine)
  std::string uart1 = "none";             // UART1's far end: pty, stdio or none
  std::optional<std::string> vcd;          // --vcd FILE: the logic analyzer's recording
  std::vector<std::string> probes;         // --probe NAME: pins and nets it records
  std::optional<WebAddress> web;           // --web: the board in a browser
  std::string eth_tap;                    // --eth tap:IFNAME: the board's wire on this TAP device
  std::string eth_pcap;                   // --eth pcap:DIR: every frame into DIR/ethernet.pcap
  std::vector<std::string> loopback;      // loop-backs plugged at the start: rs485, can, analog
  std::vector<std::string> trace;         // --trace: kinds traced from the start
  std::optional<std::string> trace_file;  // --trace-file: the trace's lines there, not on stderr
  std::optional<std::string> monitor;     // --monitor stdio|tcp:[ADDR:]PORT
};

// false with a one-line message naming the value and the accepted forms.
bool ParseOptions(const std::vector<std::string>& args, Options& out, std::string& error);
const char* Usage();

}  // namespace board
