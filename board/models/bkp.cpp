/*
 * Keeps the backup registers and the RTC as stored values plus a time stamp. No event ticks the
 * counter: Fold works out how many source clocks have passed when the counter is read or its setup
 * is about to change. Code that alters the source, the prescaler or the counter folds first, or
 * time already passed would be counted under the new settings. A write to an RTC register also
 * opens a busy window that CS shows as WEC. Save and Load turn the same state into text and back.
 */
#include "bkp.h"

#include <cstdio>
#include <sstream>

#include "core/bus.h"

namespace board {

namespace {
enum : uint32_t { kReg0F = 0x3C, kCnt = 0x40, kDiv = 0x44, kPrl = 0x48, kAlrm = 0x4C, kCs = 0x50 };
constexpr uint32_t kLseOn = 1u << 0, kRtcSelMask = 3u << 2, kRtcEn = 1u << 4, kLseRdy = 1u << 13,
                   kLsiOn = 1u << 15, kLsiRdy = 1u << 21, kHsiOn = 1u << 22, kHsiRdy = 1u << 23,
                   kRtcReset = 1u << 31;
constexpr uint32_t kWec = 1u << 6;
const char* const kRegNames[16] = {"REG_00", "REG_01", "REG_02", "REG_03", "REG_04", "REG_05", "REG_06", "REG_07",
                                   "REG_08", "REG_09", "REG_0A", "REG_0B", "REG_0C", "REG_0D", "REG_0E", "REG_0F"};
}  // namespace

Bkp::Bkp(Clock& clock, const FaultSet& faults, AccessLog& log) : clock_(clock), faults_(faults), log_(log) {
  regs_[15] = kLsiOn | kHsiOn;
  base_time_ = clock_.Now();
}

// Source 1 (LSE) counts only once its start-up has ended and while it is still switched on; source
// 0 (LSI) needs no ready check. With sources 2 and 3 the counter stands still.
bool Bkp::RtcRunning() const {
  const uint32_t r = regs_[15];
  if (!(r & kRtcEn) || (r & kRtcReset)) return false;
  const uint32_t sel = (r & kRtcSelMask) >> 2;
  if (sel == 1) return lse_ready_ && (r & kLseOn);
  return sel == 0;  // LSI; the HSI/HSE sources are not modelled
}

SimTime Bkp::SourcePeriod() const {
  return ((regs_[15] & kRtcSelMask) >> 2) == 1 ? PeriodOf(kLseHz) : PeriodOf(kLsiHz);
}

// Only whole source clocks are taken off the elapsed time, so base_time_ keeps the fraction and
// frequent reads lose nothing. With prl_ 32000, div_ 31990 and 15 new clocks, total is 32005: cnt_
// gains 1 and div_ becomes 5. A prl_ of 0 divides by 1. While the RTC stands still, base_time_
// follows the clock so that idle time is not counted later.
void Bkp::Fold() {
  const SimTime now = clock_.Now();
  if (RtcRunning()) {
    const SimTime period = SourcePeriod();
    const uint64_t clocks = (now - base_time_) / period;
    base_time_ += clocks * period;
    const uint64_t divisor = prl_ ? prl_ : 1;
    const uint64_t total = div_ + clocks;
    cnt_ = static_cast<uint32_t>(cnt_ + total / divisor);
    div_ = static_cast<uint32_t>(total % divisor);
  } else {
    base_time_ = now;
  }
}

uint32_t Bkp::Counter() {
  Fold();
  return cnt_;
}

bool Bkp::WriteInProgress() const { return write_stuck_ || clock_.Now() < wec_until_; }

// A second write during the window starts it afresh, three LSE periods (93.75 us) from now. With
// the fault set, write_stuck_ holds WEC up until FaultsChanged clears it.
void Bkp::StartWrite() {
  if (faults_.Has(Fault::kRtcWrite)) write_stuck_ = true;
  wec_until_ = clock_.Now() + kWriteTime;
  clock_.Cancel(wec_event_);
  wec_event_ = clock_.At(wec_until_, [this] { wec_event_ = Clock::kNoEvent; });
}

// Acts only on a change of the on bit, which the caller has already stored in regs_[15]. Passing
// false for was_on forces a new start-up if the bit is set.
void Bkp::LseChanged(bool was_on) {
  const bool on = regs_[15] & kLseOn;
  if (on && !was_on) {
    clock_.Cancel(lse_event_);
    if (!faults_.Has(Fault::kLse))
      lse_event_ = clock_.After(kLseStartup, [this] {
        lse_event_ = Clock::kNoEvent;
        // Must come before lse_ready_ is set: the RTC still counts as stopped here, so Fold moves
        // base_time_ to now and the start-up time is not counted.
        Fold();
        lse_ready_ = true;
      });
  } else if (!on && was_on) {
    clock_.Cancel(lse_event_);
    lse_ready_ = false;
  }
}

void Bkp::FaultsChanged() {
  if (!faults_.Has(Fault::kRtcWrite)) write_stuck_ = false;
  // An oscillator that is ready or already starting is left alone, so its start-up time does not
  // begin again.
  if (!lse_ready_ && !clock_.Pending(lse_event_) && !faults_.Has(Fault::kLse)) LseChanged(false);
}

// The unpowered time is added on top of what Fold counted up to now. At 32 kHz with prl_ 32000, 10
// s off gives 320000 clocks and 10 counts; a part of a source clock left over is dropped.
void Bkp::PowerOff(SimTime off) {
  Fold();
  if (RtcRunning()) {
    const uint64_t clocks = off / SourcePeriod();
    const uint64_t divisor = prl_ ? prl_ : 1;
    const uint64_t total = div_ + clocks;
    cnt_ = static_cast<uint32_t>(cnt_ + total / divisor);
    div_ = static_cast<uint32_t>(total % divisor);
  }
  base_time_ = clock_.Now();
  wec_until_ = 0;
}

uint32_t Bkp::Read(uint32_t offset, unsigned size) {
  if (offset < kReg0F) return regs_[offset / 4];
  switch (offset) {
    case kReg0F: {
      // Ready bits are never taken from the stored value. LSI and HSI are ready as soon as they
      // are on, LSE only after its start-up.
      uint32_t v = regs_[15] & ~(kLseRdy | kLsiRdy | kHsiRdy);
      if (lse_ready_) v |= kLseRdy;
      if (v & kLsiOn) v |= kLsiRdy;
      if (v & kHsiOn) v |= kHsiRdy;
      return v;
    }
    case kCnt: return Counter();
    case kDiv: Fold(); return div_;
    case kPrl: return prl_;
    case kAlrm: return alrm_;
    case kCs: return (cs_ & ~kWec) | (WriteInProgress() ? kWec : 0u);
    default:
      log_.Report(AccessIssue::FirmwareError, "BKP read at reserved offset " + Hex(offset));
      return 0;
  }
}

void Bkp::Write(uint32_t offset, uint32_t value, unsigned size) {
  if (offset < kReg0F) {
    regs_[offset / 4] = value;
    return;
  }
  if (offset == kReg0F) {
    // Counts the time so far with the old source and enable bit, before the new value replaces
    // them.
    Fold();
    const bool was_on = regs_[15] & kLseOn;
    regs_[15] = value & ~(kLseRdy | kLsiRdy | kHsiRdy);
    // The reset bit clears the RTC values but not the other backup registers. While it stays set,
    // RtcRunning keeps the counter stopped.
    if (regs_[15] & kRtcReset) cnt_ = div_ = prl_ = alrm_ = 0;
    LseChanged(was_on);
    const uint32_t sel = (regs_[15] & kRtcSelMask) >> 2;
    if ((regs_[15] & kRtcEn) && sel >= 2) log_.Report(AccessIssue::NotModelled, "RTC clocked from HSI or HSE");
    return;
  }
  if (offset == kCs) {
    cs_ = (cs_ & ~(value & 7u)) | (value & 0x38u);  // flags clear on 1, enables stored
    if (value & 0x38u) log_.Report(AccessIssue::NotModelled, "RTC interrupts");
    return;
  }
  if (offset > kCs) {
    log_.Report(AccessIssue::FirmwareError, "BKP write at reserved offset " + Hex(offset));
    return;
  }
  // RTC registers cross into the slow clock domain: WEC is set until the write lands.
  Fold();
  // A lost write still opens the WEC window but leaves the register as it was. Otherwise the new
  // value is stored at once, and WEC alone shows the delay.
  const bool lost = write_stuck_ || faults_.Has(Fault::kRtcWrite);
  StartWrite();
  if (lost) return;
  switch (offset) {
    case kCnt: cnt_ = value; break;
    case kDiv: div_ = value & 0xFFFFFu; break;
    case kPrl: prl_ = value & 0xFFFFFu; break;
    case kAlrm: alrm_ = value; break;
  }
}

std::string Bkp::Save() {
  Fold();
  std::ostringstream out;
  out << "# backup domain: registers, RTC and the 32 kHz oscillator, kept by the battery\n";
  char line[64];
  for (int i = 0; i < 16; i++) {
    std::snprintf(line, sizeof line, "%s 0x%08X\n", kRegNames[i], regs_[i]);
    out << line;
  }
  const std::pair<const char*, uint32_t> rtc[] = {
      {"RTC_CNT", cnt_}, {"RTC_DIV", div_}, {"RTC_PRL", prl_}, {"RTC_ALRM", alrm_}, {"RTC_CS", cs_ & ~kWec}};
  for (const auto& [name, v] : rtc) {
    std::snprintf(line, sizeof line, "%s 0x%08X\n", name, v);
    out << line;
  }
  out << "LSE_RUNNING " << (lse_ready_ ? 1 : 0) << "\n";
  return out.str();
}

// Everything is parsed into locals first, so an error leaves the present state untouched. Names
// missing from the text load as 0, and of two lines with the same name the later one wins.
bool Bkp::Load(const std::string& text, std::string& error) {
  std::array<uint32_t, 16> regs{};
  uint32_t rtc[5] = {};
  bool lse = false;
  const char* const rtc_names[5] = {"RTC_CNT", "RTC_DIV", "RTC_PRL", "RTC_ALRM", "RTC_CS"};
  std::istringstream in(text);
  std::string line;
  int number = 0;
  unsigned seen = 0;
  while (std::getline(in, line)) {
    number++;
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string key, value, extra;
    fields >> key >> value;
    char* end = nullptr;
    const unsigned long v = std::strtoul(value.c_str(), &end, 0);
    // Base 0 lets values be decimal or 0x hex. A third word on the line, trailing characters or a
    // value above 32 bits is refused.
    if (key.empty() || value.empty() || *end != '\0' || (fields >> extra) || v > 0xFFFFFFFFul) {
      error = "line " + std::to_string(number) + ": expected NAME VALUE, found \"" + line + "\"";
      return false;
    }
    bool known = false;
    for (int i = 0; i < 16; i++)
      if (key == kRegNames[i]) regs[i] = static_cast<uint32_t>(v), known = true;
    for (int i = 0; i < 5; i++)
      if (key == rtc_names[i]) rtc[i] = static_cast<uint32_t>(v), known = true;
    if (key == "LSE_RUNNING") lse = v != 0, known = true;
    if (!known) {
      error = "line " + std::to_string(number) + ": unknown name " + key;
      return false;
    }
    seen++;
  }
  if (seen == 0) {
    error = "no values in the file";
    return false;
  }
  regs_ = regs;
  cnt_ = rtc[0];
  div_ = rtc[1];
  prl_ = rtc[2];
  alrm_ = rtc[3];
  cs_ = rtc[4] & ~kWec;
  // A start-up pending from before the load must not make the loaded oscillator ready.
  clock_.Cancel(lse_event_);
  lse_ready_ = lse && (regs_[15] & kLseOn) && !faults_.Has(Fault::kLse);
  // An oscillator that was not running starts again as at power-up.
  if (!lse_ready_ && (regs_[15] & kLseOn)) LseChanged(false);
  // Counting goes on from the loaded values; the time before the load belongs to the old state.
  base_time_ = clock_.Now();
  return true;
}

}  // namespace board
