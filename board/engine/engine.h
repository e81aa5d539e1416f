// What both engines offer: run a program on the board for or until a time.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "board.h"

namespace board {

class Engine {
 public:
  virtual ~Engine() = default;
  virtual std::string Name() const = 0;
  // Runs until the board's clock reaches `until` (or the program stops).
  virtual void RunUntil(SimTime until) = 0;
  void RunFor(SimTime span) { RunUntil(GetBoard().GetClock().Now() + span); }
  virtual Board& GetBoard() = 0;
  // A 32-bit variable of the program, by symbol name, if it has one.
  virtual std::optional<uint32_t> ReadSymbol(const std::string& name) = 0;
  // Why the program stopped for good (a fault, a run-away), empty while it runs.
  virtual std::string Stopped() const { return {}; }
};

}  // namespace board
