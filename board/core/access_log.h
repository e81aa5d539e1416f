// Accesses the board cannot honour, by category: a firmware error (nothing
// is there, the block's clock is off, a read-only register written) or a
// register the model does not implement. In strict mode the first firmware
// error stops the run.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace board {

class Tracer;

enum class AccessIssue { FirmwareError, NotModelled };

class AccessLog {
 public:
  void Report(AccessIssue kind, const std::string& what);
  void SetStrict(bool strict) { strict_ = strict; }
  // `fault` traces: every firmware error as it happens.
  void SetTracer(Tracer& trace) { trace_ = &trace; }
  bool Strict() const { return strict_; }
  // First firmware error seen in strict mode, empty when none.
  const std::string& StrictFailure() const { return strict_failure_; }
  unsigned Count(AccessIssue kind) const;
  // Distinct messages, each with the number of times it was seen.
  const std::map<std::string, unsigned>& Messages(AccessIssue kind) const;

 private:
  Tracer* trace_ = nullptr;
  bool strict_ = false;
  std::string strict_failure_;
  std::map<std::string, unsigned> firmware_;
  std::map<std::string, unsigned> unmodelled_;
};

}  // namespace board
