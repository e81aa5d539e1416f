// Firmware modules on UART1 against the board: the program's vectors with
// the UART1 handler, and what the peer at the far end of the line reads.
#pragma once
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "board.h"
#include "module_harness.h"

namespace test {

// Tick and UART1 handlers of the firmware.
board::FunctionProgram::Vectors SerialVectors();

// The terminal as the main loop runs it, after the start-up steps it needs:
// UART1 at 115200 8N1.
void TerminalProgram();

// Time of one character of `format` at `baud` on the line.
board::SimTime CharTime(uint64_t baud, const char* format = "8N1");

class PeerLog {
 public:
  struct Entry {
    board::SimTime at;  // when the peer read the character (mid stop bit)
    board::SerialChar c;
  };
  explicit PeerLog(board::Board& b);
  // The bytes read since the last Take.
  std::string Take();
  const std::vector<Entry>& All() const { return all_; }

 private:
  board::Board& board_;
  std::vector<Entry> all_;
  size_t taken_ = 0;
};

// Request and answer one at a time, as a host script drives a terminal at
// 8N1: `cmd` goes out once the whole `answer` to the one before has come.
struct PacedRun {
  std::string failure;  // empty: every command was answered
  double per_command_us = 0;  // simulated time per exchange
  double line_bound_us = 0;   // line time of the command and its answer
  // From the LF in the board's UART to the start of the answer's first frame.
  double latency_mean_us = 0, latency_max_us = 0;
  // "2080.0 us per command (line bound 2083.2 us, 100.2%), answer latency mean ..., max ..."
  std::string Describe() const;
};
// `run_for` lets the board run on (false: it stopped); an answer must
// begin within 20 ms of its command.
PacedRun PacedCommands(board::Board& b, PeerLog& peer, const std::function<bool(board::SimTime)>& run_for,
                       const std::string& cmd, const std::string& answer, int count, uint64_t baud = 115200);

}  // namespace test
