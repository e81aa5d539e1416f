/*
 * Models a set of receive channels, each with a FIFO of whole words and an error bit. Words enter
 * through LineWord or InternalWord, pass the checks in Accept and wait until a read of the
 * channel's data register takes them out. Update rebuilds STATUS from fifos_ and errors_ and then
 * sets the interrupt line, so a change to either has to be followed by Update.
 */
#include "arinc429_rx.h"

namespace board {

namespace {
constexpr uint32_t kControl1 = 0x00, kControl2 = 0x04, kControl3 = 0x08, kControl4 = 0x0C, kControl5 = 0x10,
                   kControl7 = 0x18, kControl8 = 0x1C, kControl9 = 0x20, kStatus = 0x24, kData1 = 0x28;
constexpr RegSpec kRegs[] = {
    {kControl1, "CONTROL1", 0, 0x00FFFFFF, RegAccess::kRW},
    {kControl2, "CONTROL2", 0, 0x0000FFFF, RegAccess::kRW},
    {kControl3, "CONTROL3", 0, 0x0000FFFF, RegAccess::kRW},
    {kControl4, "CONTROL4", 0, 0xFFFFFFFF, RegAccess::kRW},
    {kControl5, "CONTROL5", 0, 0xFFFFFFFF, RegAccess::kRW},
    {kControl5 + 4, "CONTROL6", 0, 0xFFFFFFFF, RegAccess::kRW},
    {kControl7, "CONTROL7", 0, 0x000000FF, RegAccess::kWO},
    {kControl8, "CONTROL8", 0, 0x000000FF, RegAccess::kRW},
    {kControl9, "CONTROL9", 0, 0x000000FF, RegAccess::kRW},
    {kStatus, "STATUS", 0, 0x0000FF00, RegAccess::kW1C},
    {kData1 + 0, "DATA1_R", 0, 0, RegAccess::kRO},
    {kData1 + 4, "DATA2_R", 0, 0, RegAccess::kRO},
    {kData1 + 8, "DATA3_R", 0, 0, RegAccess::kRO},
    {kData1 + 12, "DATA4_R", 0, 0, RegAccess::kRO},
    {kData1 + 16, "DATA5_R", 0, 0, RegAccess::kRO},
    {kData1 + 20, "DATA6_R", 0, 0, RegAccess::kRO},
    {kData1 + 24, "DATA7_R", 0, 0, RegAccess::kRO},
    {kData1 + 28, "DATA8_R", 0, 0, RegAccess::kRO},
};
// Channels count from 1, so channel 1 is bit 0; shifts by 8, 16 or 24 reach the same channel in
// the other bytes of a register.
uint32_t Bit(int n) { return 1u << (n - 1); }
}  // namespace

Arinc429Rx::Arinc429Rx(AccessLog& log, std::function<uint64_t()> hclk)
    : log_(log), hclk_(std::move(hclk)), regs_("ARINC429R", kRegs, log) {}

void Arinc429Rx::Reset() {
  regs_.Reset();
  for (auto& f : fifos_) f.clear();
  errors_ = 0;
  Update();
}

SimTime Arinc429Rx::BitTicks(int n) const {
  // Each register holds one divider byte for each of four channels: channel 6 uses bits 8 to 15 of
  // CONTROL6. A zero byte falls back to the common divider in CONTROL1, and if that is zero too
  // the result is 0.
  const uint32_t reg = regs_.Raw(n <= 4 ? kControl5 : kControl5 + 4);
  const uint32_t own = (reg >> (8 * ((n - 1) & 3))) & 0xFFu;
  const uint32_t div = own ? own : (regs_.Raw(kControl1) >> 16) & 0xFFu;
  return Arinc429BitTicks(hclk_(), div, regs_.Raw(kControl1) & (Bit(n) << 8));
}

uint32_t Arinc429Rx::Read(uint32_t offset, unsigned) {
  // Reading a data register consumes a word, so it is served from the FIFO, and Update then
  // adjusts the level bits and the interrupt.
  if (offset >= kData1 && offset < kData1 + 4 * kChannels && offset % 4 == 0) {
    auto& fifo = fifos_[(offset - kData1) / 4];
    if (fifo.empty()) return 0;  // nothing received: the register reads 0
    const uint32_t word = fifo.front();
    fifo.pop_front();
    Update();
    return word;
  }
  return regs_.Read(offset);
}

void Arinc429Rx::Write(uint32_t offset, uint32_t value, unsigned) {
  const RegSpec* r = regs_.Write(offset, value);
  if (!r) return;
  // Only the error bits can be cleared by writing; the FIFO bits come back in Update while the
  // words are there.
  if (offset == kStatus) errors_ &= ~((value >> 8) & 0xFFu);
  if (offset == kControl7)
    for (int n = 1; n <= kChannels; n++)
      if (value & Bit(n)) {
        fifos_[n - 1].clear();
        errors_ &= ~Bit(n);
      }
  Update();
}

void Arinc429Rx::LineWord(int n, const Arinc429Word& word) {
  const uint32_t b = Bit(n);
  const auto& routed = routed_.at(static_cast<size_t>(n - 1));
  // CONTROL2 bits 8 to 15 choose between line and internal words; InternalWord tests the same bit
  // the other way, so a channel takes words from one source at a time.
  if (!(regs_.Raw(kControl9) & b) || (regs_.Raw(kControl2) & (b << 8))) return;
  // With no routing function set, the channel counts as connected.
  if (routed && !routed()) return;
  Accept(n, word);
}

void Arinc429Rx::InternalWord(int tx, const Arinc429Word& word) {
  // Channels four apart share a transmitter: tx 2 feeds channels 2 and 6.
  for (int n = 1; n <= kChannels; n++)
    if ((regs_.Raw(kControl2) & (Bit(n) << 8)) && ((n - 1) & 3) + 1 == tx) Accept(n, word);
}

void Arinc429Rx::Accept(int n, const Arinc429Word& word) {
  const uint32_t b = Bit(n);
  if (!(regs_.Raw(kControl1) & b)) return;
  const SimTime bit = BitTicks(n);
  if (bit == 0) return;  // reference clock stopped: the channel hears nothing
  // Subtracts the smaller from the larger, so the difference cannot wrap or go negative.
  const SimTime off = word.bit_ticks > bit ? word.bit_ticks - bit : bit - word.bit_ticks;
  // Forcing odd parity changes the word only if its number of ones was even.
  const bool even = Arinc429WithParity(word.bits, true) != word.bits;
  auto& fifo = fifos_[n - 1];
  // The bit length may differ by a twentieth: for 1000 ticks, 1050 passes and 1051 is an error. A
  // full FIFO keeps its old words and loses the new one.
  if (off * 20 > bit || ((regs_.Raw(kControl8) & b) && even) || fifo.size() >= kFifoWords) {
    errors_ |= b;
  } else if (regs_.Raw(kControl2) & b) {
    const uint32_t sdi = (word.bits >> 8) & 3u;
    // The low bit comes from the lower byte of CONTROL3 and the high bit from the next: for
    // channel 1, 0x0100 asks for 2. A word with another value is dropped without an error.
    const uint32_t want = ((regs_.Raw(kControl3) & b) ? 1u : 0u) | ((regs_.Raw(kControl3) & (b << 8)) ? 2u : 0u);
    if (sdi == want) fifo.push_back(word.bits);
  } else {
    fifo.push_back(word.bits);
  }
  Update();
}

// From the lowest byte up, STATUS holds word waiting, error, half full and full, one bit per
// channel.
void Arinc429Rx::Update() {
  uint32_t status = errors_ << 8;
  for (int n = 1; n <= kChannels; n++) {
    const size_t words = fifos_[n - 1].size();
    if (words > 0) status |= Bit(n);
    if (words >= kFifoWords / 2) status |= Bit(n) << 16;
    if (words >= kFifoWords) status |= Bit(n) << 24;
  }
  regs_.Raw(kStatus) = status;
  // CONTROL4 enables bit for bit in the same layout, and the line stays set while an enabled
  // condition lasts.
  irq_.Set(status & regs_.Raw(kControl4));
}

}  // namespace board
