// boardsim's command line: one table of options (flag, value form, help,
// what it cannot go with). Options that are an action at time 0 (--fault,
// --loopback, --sensor, --ps2, --analog-in) are checked and given by the
// action's record in the catalogue.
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
  bool program_given = false;
  // Front-ends.
  std::optional<std::string> screenshot;  // PNG of the screen at exit
  std::string lcd;                        // term: live view in the terminal; none; empty: see main
  bool print_lcd = false;                 // the 8 text rows at exit
  std::optional<int> gdb_port;            // GDB remote-protocol server (ARM engine)
  std::string uart1 = "none";             // UART1's far end: pty, stdio or none
  std::optional<std::string> vcd;          // --vcd FILE: the logic analyzer's recording
  std::vector<std::string> probes;         // --probe NAME: pins and nets it records
  std::optional<WebAddress> web;           // --web: the board in a browser
  std::string eth_tap;                    // --eth tap:IFNAME: the board's wire on this TAP device
  std::string eth_pcap;                   // --eth pcap:DIR: every frame into DIR/ethernet.pcap
  std::vector<std::string> trace;         // --trace: kinds traced from the start
  std::optional<std::string> trace_file;  // --trace-file: the trace's lines there, not on stderr
  std::optional<std::string> monitor;     // --monitor stdio|tcp:[ADDR:]PORT
};

struct Options;
struct OptionSpec {
  const char* flag;
  const char* value;  // the value's form, nullptr for a switch
  const char* help;   // lines as --help shows them
  bool repeatable = false;
  std::vector<const char*> conflicts = {};  // flags it cannot be given with
  // Takes the value; empty when fine, else the message (the value quoted).
  std::string (*apply)(Options& out, const std::string& value) = nullptr;
  const char* action = nullptr;  // the catalogue's action this option gives at time 0
};
const std::vector<OptionSpec>& OptionTable();

// Parses one list of words (the command line, or a scenario's header line
// before it: a later list adds to and overrides an earlier one). False with
// a one-line message naming the value and the accepted forms.
bool ParseOptions(const std::vector<std::string>& args, Options& out, std::string& error);
// What the words ask that cannot go together across lists (a script with
// --run-for), and every output path checked before the run starts.
bool CheckOptions(const Options& options, std::string& error);
std::string Usage();

// A scenario's header line: "#! boardsim [OPTIONS] [PROGRAM]" as its first
// line. @TMP@ is `tmp` (a fresh folder), @STATE@ is @TMP@/state.
std::optional<std::vector<std::string>> ScriptHeader(const std::string& text, const std::string& tmp,
                                                     std::string& error);

}  // namespace board
