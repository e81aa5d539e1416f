/*
 * Counts each distinct message in one of two maps chosen by category, so a repeat raises a number
 * instead of adding an entry.
 */
#include "access_log.h"

#include "trace.h"

namespace board {

void AccessLog::Report(AccessIssue kind, const std::string& what) {
  auto& bucket = kind == AccessIssue::FirmwareError ? firmware_ : unmodelled_;
  ++bucket[what];
  if (kind == AccessIssue::FirmwareError && trace_ && trace_->On(TraceKind::kFault))
    trace_->Emit("firmware", "error: " + what);
  // Only the first message is kept: a later firmware error finds strict_failure_ filled and leaves
  // it alone.
  if (strict_ && kind == AccessIssue::FirmwareError && strict_failure_.empty()) strict_failure_ = what;
}

unsigned AccessLog::Count(AccessIssue kind) const {
  unsigned n = 0;
  for (const auto& [msg, count] : Messages(kind)) n += count;
  return n;
}

const std::map<std::string, unsigned>& AccessLog::Messages(AccessIssue kind) const {
  return kind == AccessIssue::FirmwareError ? firmware_ : unmodelled_;
}

}  // namespace board
