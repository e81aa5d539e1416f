// Every part of the board, in the order it was wired: chip reset, power
// cycle, clock changes and the state folder walk this list.
#pragma once
#include <string>
#include <vector>

#include "part.h"
#include "state_dir.h"

namespace board {

class PartRegistry {
 public:
  // Two parts naming the same state file is a wiring error (std::logic_error).
  void Add(Part& part);
  const std::vector<Part*>& Parts() const { return parts_; }

  void ChipReset();
  // Every part is switched off for `off`, then every part on again.
  void PowerCycle(SimTime off);
  void ClockChanged();
  void FaultsChanged();

  // Reads every part's file first; nothing is loaded unless all of them are
  // sound. A damaged file: false, one line naming the file, the file untouched.
  bool Load(const StateDir& dir, std::string& error);
  // Each file is written aside and renamed.
  bool Save(const StateDir& dir, std::string& error) const;

 private:
  std::vector<Part*> parts_;
};

}  // namespace board
