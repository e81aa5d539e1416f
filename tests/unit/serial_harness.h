// Firmware modules on UART1 against the board: the program's vectors with
// the UART1 handler, and what the peer at the far end of the line reads.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "board.h"
#include "module_harness.h"

namespace test {

// Tick and UART1 handlers of the firmware.
board::FunctionProgram::Vectors SerialVectors();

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

}  // namespace test
