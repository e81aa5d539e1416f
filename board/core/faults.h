// The faults a run can be started with or given later: each makes one part
// fail the way the firmware's failure paths expect. One table of names; parts
// ask by the typed name, so a misspelt fault does not compile.
#pragma once
#include <bitset>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace board {

enum class Fault {
  kHse,
  kPll,
  kLse,
  kHse2,
  kRtcWrite,
  kNandEraseFail,
  kNandProgramFail,
  kMouseAbsent,
  kSdAbsent,
  kSdNoIdle,
  kSdReadCrc,
  kSdWriteCrc,
  kSdWriteError,
  kSdBusy,
  kPhy,
  kCount
};

struct FaultInfo {
  Fault fault;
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
  static const FaultInfo& Info(Fault f);
  static const char* Name(Fault f) { return Info(f).name; }
  static std::optional<Fault> Find(std::string_view name);
  // Comma-separated list of the accepted names, for error messages.
  static std::string KnownNames();
  static bool IsKnown(std::string_view name) { return Find(name).has_value(); }
  static bool Recovers(Fault f) { return Info(f).recovers; }
  static std::string RecoverableNames();

  void Add(Fault f) { active_.set(static_cast<size_t>(f)); }
  // False (and nothing added) for an unknown name.
  bool Add(std::string_view name);
  void Remove(Fault f) { active_.reset(static_cast<size_t>(f)); }
  bool Has(Fault f) const { return active_.test(static_cast<size_t>(f)); }
  // The names of the faults given, in the table's order.
  std::vector<std::string> Active() const;

 private:
  std::bitset<static_cast<size_t>(Fault::kCount)> active_;
};

}  // namespace board
