/*
 * Passes board-wide events to the registered parts in the order they were added, and moves their
 * non-volatile state to and from the state folder. The list holds plain pointers, so a part has to
 * outlive the registry's use of it.
 */
#include "registry.h"

#include <optional>
#include <stdexcept>
#include <utility>

namespace board {

void PartRegistry::Add(Part& part) {
  const std::string file = part.StateFileName();
  if (!file.empty())
    for (const Part* p : parts_)
      if (p->StateFileName() == file)
        throw std::logic_error(part.PartName() + " and " + p->PartName() + " both keep their state in " + file);
  parts_.push_back(&part);
}

void PartRegistry::ChipReset() {
  for (Part* p : parts_) p->ChipReset();
}

void PartRegistry::PowerCycle(SimTime off) {
  // Two passes: no part comes back on while another has yet to be switched off.
  for (Part* p : parts_) p->PowerOff(off);
  for (Part* p : parts_) p->PowerOn();
}

void PartRegistry::ClockChanged() {
  for (Part* p : parts_) p->ClockChanged();
}

void PartRegistry::FaultsChanged() {
  for (Part* p : parts_) p->FaultsChanged();
}

bool PartRegistry::Load(const StateDir& dir, std::string& error) {
  std::vector<std::pair<Part*, std::string>> found;
  for (Part* p : parts_) {
    const std::string name = p->StateFileName();
    if (name.empty()) continue;
    std::string read_error;
    // Done ahead of the read, and for parts without a saved file too, so a stale NAME.new does not
    // stay behind.
    if (!dir.RemoveLeftover(name, error)) return false;
    std::optional<std::string> bytes = dir.Read(name, read_error);
    if (!read_error.empty()) {
      error = read_error;
      return false;
    }
    // Held back until the last file has been read: a read error returns before a part has been
    // given bytes.
    if (bytes) found.emplace_back(p, std::move(*bytes));
  }
  for (auto& [p, bytes] : found) {
    std::string why;
    if (!p->LoadState(bytes, why)) {
      error = (dir.Path() / p->StateFileName()).string() + ": " + why + "; fix or delete the file to start with " +
              p->FreshState();
      return false;
    }
  }
  return true;
}

bool PartRegistry::Save(const StateDir& dir, std::string& error) const {
  for (const Part* p : parts_) {
    const std::string name = p->StateFileName();
    if (!name.empty() && !dir.Write(name, p->SaveState(), error)) return false;
  }
  return true;
}

}  // namespace board
