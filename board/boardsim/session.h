// One run of a program on the virtual board: the board, the engine, the
// program, the state folder. boardsim's front-ends and the scenario runner
// work through it.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board.h"
#include "engine/engine.h"
#include "engine/program.h"

namespace board {

struct SessionOptions {
  std::string program = "boardcheck";
  std::string engine;  // empty: host for a program name, arm for an .elf path
  std::vector<std::string> faults;
  std::optional<std::string> state_dir;
  bool strict = false;
  std::string program_dir;  // where host-built programs (NAME.so) are found
  std::string ps2 = "keyboard";  // what is in the PS/2 socket: keyboard, mouse or none
  // microSD card: image file (default STATE/sdcard.img with a state folder, else an empty socket),
  // card type, size of an image made when the file is missing.
  std::optional<std::string> sd_image;
  std::string sd_type = "sdhc";
  uint64_t sd_size = SdImage::kDefaultSize;
  // What the options decide for the board's parts (faults and the PS/2 plug come from the fields above).
  BoardConfig board;
  // Actions of the catalogue given at time 0 (--fault, --loopback, ...): the action's name, then its words.
  std::vector<std::vector<std::string>> start;
};

class Session {
 public:
  // nullptr and a one-line message on bad options.
  static std::unique_ptr<Session> Create(const SessionOptions& options, std::string& error);
  ~Session();

  Board& GetBoard() { return *board_; }
  Engine& GetEngine() { return *engine_; }
  SimTime Now() { return board_->GetClock().Now(); }
  // Runs simulated time on; false when the run has to stop (strict firmware error).
  bool RunFor(SimTime span);
  const std::string& StopReason() const { return stop_reason_; }
  // Saves the non-volatile parts when a state folder was given.
  bool SaveState(std::string& error);
  // The closing status: simulated time, resets and their causes, failures.
  std::string Status();
  // Names of the bits of the program's failure set, "none", or "-" when it has none.
  std::string Failures();

 private:
  Session() = default;
  std::unique_ptr<Board> board_;
  std::unique_ptr<HostProgram> program_;
  std::unique_ptr<Engine> engine_;
  std::optional<StateDir> state_;
  std::string stop_reason_;
};

}  // namespace board
