// The logic analyzer: `--vcd FILE` with `--probe NAME` (repeatable) records
// every level change of those pins and nets in simulated time as a Value
// Change Dump (IEEE 1364), which GTKWave and sigrok (`sigrok-cli -I vcd`)
// read. Timescale 1 ns; each probe is a 1-bit wire named as on the command
// line. The file is written as the run goes and completed at exit.
#pragma once
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "board.h"

namespace board {

class VcdRecorder {
 public:
  // nullptr and a one-line reason for an unknown probe or a file that cannot be written.
  static std::unique_ptr<VcdRecorder> Start(Board& board, const std::string& path, const std::vector<std::string>& probes,
                                            std::string& error);
  ~VcdRecorder();
  VcdRecorder(const VcdRecorder&) = delete;
  VcdRecorder& operator=(const VcdRecorder&) = delete;
  // Completes the file: the end time, flushed; false with why when writing failed.
  bool Finish(std::string& error);

 private:
  // What the pins' listeners write to; they share it, so a change after the
  // recording ended (the board outlives it) writes nothing.
  struct Stream {
    Clock& clock;
    std::ofstream out;
    std::vector<std::string> ids;
    SimTime stamped = ~SimTime{0};
    bool finished = false;
    void Stamp();
    void Change(size_t probe, bool level);
  };
  explicit VcdRecorder(std::string path) : path_(std::move(path)) {}

  std::string path_;
  std::shared_ptr<Stream> s_;
};

}  // namespace board
