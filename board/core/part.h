// Something on the board with a life of its own: a register block, a chip
// on the pins, a plug. It registers once and is told of chip resets, power
// cycles and clock changes; a non-volatile part keeps its contents in one
// file of the state folder. Every hook is optional.
#pragma once
#include <string>

#include "sim_time.h"

namespace board {

class Part {
 public:
  virtual ~Part() = default;
  virtual std::string PartName() const = 0;

  // The chip's reset (watchdog, software request, power-up).
  virtual void ChipReset() {}
  // The board's supply goes away for `off`, then comes back (PowerOn).
  virtual void PowerOff(SimTime off) {}
  virtual void PowerOn() {}
  // The clock controller changed a frequency.
  virtual void ClockChanged() {}
  // A fault was given or taken back: a part that looks at its faults only
  // when something starts (an oscillator) looks again.
  virtual void FaultsChanged() {}

  // Non-volatile state: the file's name in the state folder (empty: none),
  // text or binary. LoadState runs only when the file exists; a damaged
  // file gives false and a message, and the file is left as it is.
  virtual std::string StateFileName() const { return {}; }
  virtual bool LoadState(const std::string& bytes, std::string& error) { return true; }
  virtual std::string SaveState() const { return {}; }
  // What the part starts as without its file, for messages ("a blank EEPROM").
  virtual std::string FreshState() const { return "a fresh " + PartName(); }
};

}  // namespace board
