// What both engines offer: run a program on the board for or until a time.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "board.h"
#include "core/idle.h"

namespace board {

class Engine {
 public:
  virtual ~Engine() = default;
  virtual std::string Name() const = 0;
  // Runs until the board's clock reaches `until` (or the program stops).
  virtual void RunUntil(SimTime until) = 0;
  void RunFor(SimTime span) { RunUntil(GetBoard().GetClock().Now() + span); }
  virtual Board& GetBoard() = 0;
  // The bytes of a variable or table of the program, by symbol name, if it has one.
  virtual std::optional<std::vector<uint8_t>> ReadSymbolBytes(const std::string& name) = 0;
  // A 32-bit variable of the program.
  std::optional<uint32_t> ReadSymbol(const std::string& name);
  // Why the program stopped for good (a fault, a run-away), empty while it runs.
  virtual std::string Stopped() const { return {}; }
  // When the program waits, time jumps to the next event; this tells when.
  IdleDetector& Idle() { return idle_; }

 protected:
  IdleDetector idle_;
};

inline std::optional<uint32_t> Engine::ReadSymbol(const std::string& name) {
  const auto bytes = ReadSymbolBytes(name);
  if (!bytes || bytes->size() < 4) return std::nullopt;
  return static_cast<uint32_t>((*bytes)[0]) | (static_cast<uint32_t>((*bytes)[1]) << 8) |
         (static_cast<uint32_t>((*bytes)[2]) << 16) | (static_cast<uint32_t>((*bytes)[3]) << 24);
}

}  // namespace board
