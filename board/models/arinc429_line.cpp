/*
 * Works out bit lengths from the clock settings, sets a word's parity bit and hands words to the
 * receiver, either from the transmitter through the loop-back or from the tester by a timed clock
 * event.
 */
#include "arinc429_line.h"

#include <bit>

namespace board {

namespace {
constexpr uint64_t kRefsPerBitHigh = 12, kRefsPerBitLow = 96;
}

SimTime Arinc429BitTicks(uint64_t hclk_hz, uint32_t div, bool low_rate) {
  if (div == 0 || hclk_hz == 0) return 0;
  return div * (low_rate ? kRefsPerBitLow : kRefsPerBitHigh) * kTicksPerSecond / hclk_hz;
}

uint32_t Arinc429WithParity(uint32_t bits, bool odd) {
  const uint32_t data = bits & 0x7FFFFFFFu;
  const bool ones_odd = std::popcount(data) % 2 != 0;
  // Asked for odd parity, 3 has two ones, so bit 31 is set and 0x80000003 has three.
  return data | ((ones_odd != odd) ? 0x80000000u : 0u);
}

void Arinc429Connector::Transmitted(const Arinc429Word& word) {
  watchers_.Call(word);
  if (loopback_) Receive(word);
}

void Arinc429Connector::Receive(const Arinc429Word& word) {
  if (receiver_) receiver_(word);
}

void Arinc429Connector::Send(uint32_t bits) {
  // A word sent while an earlier one is still on the line waits for that one's end and gap.
  const SimTime start = std::max(clock_.Now(), tester_free_at_);
  const Arinc429Word word{bits, start, start + kArinc429WordBits * kTesterBitTicks, kTesterBitTicks};
  tester_free_at_ = word.end + kArinc429GapBits * kTesterBitTicks;
  clock_.At(word.end, [this, word] { Receive(word); });
}

}  // namespace board
