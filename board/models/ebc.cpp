/*
 * Translates window accesses into chip cycles, with the command codes and cycle count taken from
 * the offset itself. Only the address phase needs memory between accesses: in_phase_,
 * phase_offset_ and cycles_left_ track it, and a data access, a reset or leaving NAND mode
 * abandons it.
 */
#include "ebc.h"

#include "core/bus.h"

namespace board {

namespace {
enum : uint32_t { kControl = 0x00, kNandCycles = 0x04 };
enum : uint32_t { kModeRom = 1u << 0, kModeRam = 1u << 1, kModeNand = 1u << 2, kBusy = 1u << 7 };
constexpr RegSpec kRegs[] = {
    // Bit 7 is the R/B line, read-only; software writing back what it read is fine.
    {kControl, "CONTROL", 0, 0x0000F01F, RegAccess::kRW, kBusy},
    {kNandCycles, "NAND_CYCLES", 0, 0x0FFFFFFF, RegAccess::kRW},
};
constexpr uint32_t kDataPhase = 1u << 19, kWithStop = 1u << 20;
uint8_t StartCommand(uint32_t off) { return static_cast<uint8_t>(off >> 3); }
uint8_t EndCommand(uint32_t off) { return static_cast<uint8_t>(off >> 11); }
unsigned AddressCycles(uint32_t off) { return (off >> 21) & 7u; }
}  // namespace

Ebc::Ebc(NandFlash& chip, AccessLog& log) : chip_(chip), log_(log), regs_("EBC", kRegs, log) { Reset(); }

void Ebc::Reset() {
  regs_.Reset();
  in_phase_ = false;
}

// True only when the NAND bit is set alone among the three mode bits.
bool Ebc::NandMode() const { return (regs_.Raw(kControl) & (kModeRom | kModeRam | kModeNand)) == kModeNand; }

uint32_t Ebc::Read(uint32_t offset, unsigned) {
  const uint32_t v = regs_.Read(offset);
  // Bit 7 is taken from the chip at each read, 1 meaning ready; the stored bit is ignored.
  return offset == kControl ? (v & ~uint32_t{kBusy}) | (chip_.Ready() ? uint32_t{kBusy} : 0u) : v;
}

void Ebc::Write(uint32_t offset, uint32_t value, unsigned) {
  regs_.Write(offset, value);
  if (offset == kControl && !NandMode()) in_phase_ = false;
}

void Ebc::WindowWrite(uint32_t off, uint8_t byte) {
  if (off & kDataPhase) {
    in_phase_ = false;
    chip_.WriteData(byte);
    if (off & kWithStop) chip_.Command(EndCommand(off));
    return;
  }
  // A repeated offset continues the phase, a different one starts anew. With a count of 3, the
  // first write sends the start command and one address byte, and two more writes complete it.
  if (!in_phase_ || off != phase_offset_) {
    chip_.Command(StartCommand(off));
    phase_offset_ = off;
    cycles_left_ = AddressCycles(off);
    in_phase_ = true;
  }
  if (cycles_left_ > 0) {
    chip_.Address(byte);
    cycles_left_--;
  }
  // Also reached at once with a count of 0: the byte is then discarded and just the commands go
  // out.
  if (cycles_left_ == 0) {
    in_phase_ = false;
    if (off & kWithStop) chip_.Command(EndCommand(off));
  }
}

uint8_t Ebc::WindowRead(uint32_t off) {
  if (!(off & kDataPhase)) {
    log_.Report(AccessIssue::FirmwareError, "read at a NAND command-phase address " + Hex(kNandBase + off));
    return 0;
  }
  in_phase_ = false;
  // The read strobe waits for R/B.
  chip_.FinishBusy();
  const uint8_t b = chip_.ReadData();
  if (off & kWithStop) chip_.Command(EndCommand(off));
  return b;
}

}  // namespace board
