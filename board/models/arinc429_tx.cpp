/*
 * Sends words written to the DATA registers from per-channel queues, paced by clock events. A
 * register write queues its word and tries to start the channels that are on; a word's end hands
 * it to the line and the internal listeners, and the end of its gap starts the next. STATUS and
 * the interrupt lines are derived from the queues, so Update has to run after a change to them.
 */
#include "arinc429_tx.h"

namespace board {

namespace {
constexpr uint32_t kControl1 = 0x00, kControl2 = 0x04, kControl3 = 0x08, kControl4 = 0x0C, kStatus = 0x10,
                   kData1 = 0x14;
constexpr RegSpec kRegs[] = {
    {kControl1, "CONTROL1", 0, 0x00FFFFFF, RegAccess::kRW},
    {kControl2, "CONTROL2", 0, 0x000F0F0F, RegAccess::kRW},
    {kControl3, "CONTROL3", 0, 0xFFFFFFFF, RegAccess::kRW},
    {kControl4, "CONTROL4", 0, 0x0000000F, RegAccess::kRW},
    {kStatus, "STATUS", 0x0000000F, 0, RegAccess::kRO},
    {kData1 + 0, "DATA1_T", 0, 0xFFFFFFFF, RegAccess::kWO},
    {kData1 + 4, "DATA2_T", 0, 0xFFFFFFFF, RegAccess::kWO},
    {kData1 + 8, "DATA3_T", 0, 0xFFFFFFFF, RegAccess::kWO},
    {kData1 + 12, "DATA4_T", 0, 0xFFFFFFFF, RegAccess::kWO},
};
uint32_t Bit(int n) { return 1u << (n - 1); }
}  // namespace

Arinc429Tx::Arinc429Tx(Clock& clock, AccessLog& log, std::function<uint64_t()> hclk)
    : clock_(clock), log_(log), hclk_(std::move(hclk)), regs_("ARINC429T", kRegs, log) {}

void Arinc429Tx::SetOutput(int n, std::function<bool()> routed, std::function<void(const Arinc429Word&)> out) {
  Channel& c = channels_.at(static_cast<size_t>(n - 1));
  c.routed = std::move(routed);
  c.out = std::move(out);
}

void Arinc429Tx::Reset() {
  for (int n = 1; n <= kChannels; n++) Stop(n);
  regs_.Reset();
  Update();
}

bool Arinc429Tx::Enabled(int n) const { return regs_.Raw(kControl1) & Bit(n); }

SimTime Arinc429Tx::BitTicks(int n) const {
  // Channel n's own divider is byte n - 1, and 0 falls back to the block's divider: CONTROL3 =
  // 0x00000A00 gives channel 2 a divider of 10 and leaves the others on CONTROL1 bits 16-23.
  const uint32_t own = (regs_.Raw(kControl3) >> (8 * (n - 1))) & 0xFFu;
  const uint32_t div = own ? own : (regs_.Raw(kControl1) >> 16) & 0xFFu;
  return Arinc429BitTicks(hclk_(), div, regs_.Raw(kControl1) & (Bit(n) << 4));
}

uint32_t Arinc429Tx::Read(uint32_t offset, unsigned) {
  Update();
  return regs_.Read(offset);
}

void Arinc429Tx::Write(uint32_t offset, uint32_t value, unsigned) {
  const RegSpec* r = regs_.Write(offset, value);
  if (!r) return;
  if (offset >= kData1) {
    const int n = static_cast<int>((offset - kData1) / 4) + 1;
    Channel& c = channels_[n - 1];
    if (!Enabled(n))
      log_.Report(AccessIssue::FirmwareError, "ARINC429T word written to channel " + std::to_string(n) +
                                                  " while it is off: dropped");
    else if (c.fifo.size() >= kFifoWords)
      log_.Report(AccessIssue::FirmwareError, "ARINC429T word written to the full FIFO of channel " +
                                                  std::to_string(n) + ": dropped");
    else
      c.fifo.push_back(value);
  }
  // This also runs after a control register write, so a divider change gets a waiting word moving.
  // A start takes its word out of the FIFO, so an idle channel can take nine words in a row.
  for (int n = 1; n <= kChannels; n++) {
    if (!Enabled(n))
      Stop(n);  // an off channel sends nothing and keeps nothing
    else
      StartNext(n);
  }
  Update();
}

void Arinc429Tx::Stop(int n) {
  Channel& c = channels_[n - 1];
  // The pending event may be the word's end or its gap's end; cancelling it means a word cut off
  // here reaches neither the line nor the listeners.
  clock_.Cancel(c.event);
  c.fifo.clear();
  c.busy = false;
}

void Arinc429Tx::StartNext(int n) {
  Channel& c = channels_[n - 1];
  if (c.busy || c.fifo.empty()) return;
  const SimTime bit = BitTicks(n);
  if (bit == 0) return;  // reference clock stopped: the word waits
  const bool parity = regs_.Raw(kControl1) & (Bit(n) << 8);
  const bool odd = regs_.Raw(kControl1) & (Bit(n) << 12);
  uint32_t bits = c.fifo.front();
  c.fifo.pop_front();
  if (parity) bits = Arinc429WithParity(bits, odd);
  const SimTime now = clock_.Now();
  const Arinc429Word word{bits, now, now + kArinc429WordBits * bit, bit};
  c.busy = true;
  c.event = clock_.At(word.end, [this, n, word] { Finish(n, word); });
}

void Arinc429Tx::Finish(int n, const Arinc429Word& word) {
  Channel& c = channels_[n - 1];
  const bool driven = regs_.Raw(kControl4) & Bit(n);
  if (driven && c.out && (!c.routed || c.routed())) c.out(word);
  for (auto& cb : internal_) cb(n, word);
  // The gap uses the word's own bit time, so a divider written meanwhile applies from the next
  // word; busy stays set until then.
  c.event = clock_.At(word.end + kArinc429GapBits * word.bit_ticks, [this, n] {
    Channel& ch = channels_[n - 1];
    ch.event = Clock::kNoEvent;
    ch.busy = false;
    StartNext(n);
    Update();
  });
}

void Arinc429Tx::Update() {
  uint32_t status = 0;
  for (int n = 1; n <= kChannels; n++) {
    const Channel& c = channels_[n - 1];
    if (c.fifo.empty() && !c.busy) status |= Bit(n);
    if (c.fifo.size() >= kFifoWords / 2) status |= Bit(n) << 8;
    if (c.fifo.size() >= kFifoWords) status |= Bit(n) << 16;
  }
  regs_.Raw(kStatus) = status;
  const uint32_t pending = status & regs_.Raw(kControl2);
  // The multiplier picks one channel's bit in all three flag groups: channel 2 gives 0x020202, its
  // empty, half-full and full flags.
  for (int n = 1; n <= kChannels; n++) irqs_[n - 1].Set(pending & (Bit(n) * 0x010101u));
}

}  // namespace board
