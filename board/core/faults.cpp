#include "faults.h"

namespace board {

const std::vector<FaultInfo>& FaultSet::Known() {
  static const std::vector<FaultInfo> kKnown = {
      {"hse", "the 16 MHz crystal oscillator never reports ready"},
      {"pll", "the CPU PLL never locks"},
      {"lse", "the 32 kHz oscillator never starts"},
      {"hse2", "the 25 MHz Ethernet oscillator never reports ready"},
      {"rtc-write", "RTC register writes never complete"},
      {"nand-erase-fail", "every NAND block erase fails (status bit 0 set, the block keeps its contents)"},
      {"nand-program-fail", "every NAND page program fails (status bit 0 set, the page keeps its contents)"},
      {"mouse-absent", "no mouse answers in the PS/2 socket (with --ps2 mouse)"},
      {"sd-absent", "the microSD socket is empty (MISO reads 0xFF)"},
      {"sd-no-idle", "the SD card never leaves the idle state (ACMD41 and CMD1 keep answering idle)"},
      {"sd-read-crc", "blocks read from the SD card carry a wrong CRC16"},
      {"sd-write-crc", "the SD card answers each written block with data response 0x0B (CRC error)"},
      {"sd-write-error", "the SD card answers each written block with data response 0x0D (write error)"},
      {"sd-busy", "the SD card never leaves the busy state after a written block"},
      {"sd-slow-write", "the SD card stays busy 240 ms after each written block (slow but inside the SD time-out)"},
      {"sd-cmd8-silent", "the SD card does not answer CMD8 at all, as older version-1 cards and MMCs"},
      {"phy", "the Ethernet PHY never reports ready after its reset is released"},
      {"sflash-absent", "no serial flash answers on the function board (MISO reads 0xFF)"},
  };
  return kKnown;
}

std::string FaultSet::KnownNames() {
  std::string s;
  for (const FaultInfo& f : Known()) {
    if (!s.empty()) s += ", ";
    s += f.name;
  }
  return s;
}

bool FaultSet::IsKnown(std::string_view name) {
  for (const FaultInfo& f : Known())
    if (name == f.name) return true;
  return false;
}

bool FaultSet::Recovers(std::string_view name) {
  for (const FaultInfo& f : Known())
    if (name == f.name) return f.recovers;
  return false;
}

std::string FaultSet::RecoverableNames() {
  std::string s;
  for (const FaultInfo& f : Known())
    if (f.recovers) s += (s.empty() ? "" : ", ") + std::string(f.name);
  return s.empty() ? "none" : s;
}

bool FaultSet::Add(std::string_view name) {
  if (!IsKnown(name)) return false;
  active_.emplace(name);
  return true;
}

}  // namespace board
