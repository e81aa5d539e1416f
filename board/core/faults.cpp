/*
 * Holds the table of fault names and texts and answers every lookup from it. Text names are turned
 * into enum values by Find, and the set itself stores one bit per enum value. Listings walk the
 * table, so their order is the table's and not the order in which faults were added.
 */
#include "faults.h"

namespace board {

// Built on the first call and shared from then on, so callers may keep references to its rows.
const std::vector<FaultInfo>& FaultSet::Known() {
  // In the order of the enum.
  static const std::vector<FaultInfo> kKnown = {
      {Fault::kHse, "hse", "the 16 MHz crystal oscillator never reports ready"},
      {Fault::kPll, "pll", "the CPU PLL never locks"},
      {Fault::kLse, "lse", "the 32 kHz oscillator never starts"},
      {Fault::kHse2, "hse2", "the 25 MHz Ethernet oscillator never reports ready"},
      {Fault::kRtcWrite, "rtc-write", "RTC register writes never complete"},
      {Fault::kNandEraseFail, "nand-erase-fail",
       "every NAND block erase fails (status bit 0 set, the block keeps its contents)"},
      {Fault::kNandProgramFail, "nand-program-fail",
       "every NAND page program fails (status bit 0 set, the page keeps its contents)"},
      {Fault::kMouseAbsent, "mouse-absent", "no mouse answers in the PS/2 socket (with --ps2 mouse)"},
      {Fault::kSdAbsent, "sd-absent", "the microSD socket is empty (MISO reads 0xFF)"},
      {Fault::kSdNoIdle, "sd-no-idle", "the SD card never leaves the idle state (ACMD41 and CMD1 keep answering idle)"},
      {Fault::kSdReadCrc, "sd-read-crc", "blocks read from the SD card carry a wrong CRC16"},
      {Fault::kSdWriteCrc, "sd-write-crc", "the SD card answers each written block with data response 0x0B (CRC error)"},
      {Fault::kSdWriteError, "sd-write-error",
       "the SD card answers each written block with data response 0x0D (write error)"},
      {Fault::kSdBusy, "sd-busy", "the SD card never leaves the busy state after a written block"},
      {Fault::kPhy, "phy", "the Ethernet PHY never reports ready after its reset is released"},
  };
  return kKnown;
}

// The enum value is the row index, with no search or range check: a new fault must take the same
// position in the enum and the table, and kCount has no row.
const FaultInfo& FaultSet::Info(Fault f) { return Known()[static_cast<size_t>(f)]; }

// The whole name must match, case included: "sd" does not find "sd-busy".
std::optional<Fault> FaultSet::Find(std::string_view name) {
  for (const FaultInfo& f : Known())
    if (name == f.name) return f.fault;
  return std::nullopt;
}

std::string FaultSet::KnownNames() {
  std::string s;
  // The separator goes before each name but the first, giving "hse, pll, lse" and so on with no
  // trailing comma.
  for (const FaultInfo& f : Known()) s += (s.empty() ? "" : ", ") + std::string(f.name);
  return s;
}

std::string FaultSet::RecoverableNames() {
  std::string s;
  for (const FaultInfo& f : Known())
    if (f.recovers) s += (s.empty() ? "" : ", ") + std::string(f.name);
  return s.empty() ? "none" : s;
}

// The inner call takes the enum overload, which sets a bit, so adding the same fault twice changes
// nothing.
bool FaultSet::Add(std::string_view name) {
  const auto f = Find(name);
  if (f) Add(*f);
  return f.has_value();
}

std::vector<std::string> FaultSet::Active() const {
  std::vector<std::string> names;
  for (const FaultInfo& f : Known())
    if (Has(f.fault)) names.push_back(f.name);
  return names;
}

}  // namespace board
