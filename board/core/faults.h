// The faults a run can be started with or given later: each makes one part
// fail the way the firmware's failure paths expect.
#pragma once
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace board {

struct FaultInfo {
  const char* name;
  const char* what;
  // Whether `fault NAME off` takes it back: the part recovers as the real one
  // would once the cause is gone (a part that reads its fault only when something
  // starts looks again in Part::FaultsChanged). False for a fault that cannot end.
  bool recovers = true;
};

class FaultSet {
 public:
  static const std::vector<FaultInfo>& Known();
  // Comma-separated list of the accepted names, for error messages.
  static std::string KnownNames();
  static bool IsKnown(std::string_view name);
  static bool Recovers(std::string_view name);
  static std::string RecoverableNames();

  // False (and nothing added) for an unknown name.
  bool Add(std::string_view name);
  void Remove(std::string_view name) { active_.erase(std::string(name)); }
  bool Has(std::string_view name) const { return active_.count(std::string(name)) != 0; }
  const std::set<std::string>& Active() const { return active_; }

 private:
  std::set<std::string> active_;
};

}  // namespace board
