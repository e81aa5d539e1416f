// boardsim's event trace: --trace WHAT[,WHAT...] turns kinds on from the
// start, --trace-file FILE sends the lines there instead of stderr; the
// monitor's `trace WHAT on|off` changes them while the board runs.
#pragma once
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "board.h"

namespace board {

struct Options;

// --trace's kinds, checked and added; --trace-file is the options table's own.
bool ParseTraceOption(const std::string& name, const std::string& value, Options& out, std::string& error);

// One kind on or off: "i2c", ..., "bus:UART1"; false with a line naming the accepted forms.
bool SetTrace(Board& board, std::string_view what, bool on, std::string& error);

class TraceFront {
 public:
  // Opens the sink and turns the asked kinds on; nullptr and one line on bad input.
  static std::unique_ptr<TraceFront> Start(const Options& options, Board& board, std::string& error);
  ~TraceFront();
  TraceFront(const TraceFront&) = delete;
  TraceFront& operator=(const TraceFront&) = delete;

 private:
  explicit TraceFront(Board& board) : board_(board) {}
  Board& board_;
  std::FILE* file_ = nullptr;  // nullptr: stderr
};

}  // namespace board
