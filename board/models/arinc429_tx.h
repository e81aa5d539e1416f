// ARINC 429 transmitter: four channels, each with an 8-word FIFO fed through
// its DATAn_T register, sending 32-bit words (bit 31 replaced by the parity
// bit when the channel asks for it) at the rate of the block's or its own
// divider, with at least a 4-bit gap between words. A channel whose line
// driver is on (CONTROL4) puts its words on its output; every word is also
// offered inside the chip, for the receiver's internal loop-back.
// Not modelled: DMA requests, the FIFO's half-full interrupt timing beyond
// its level, words cut short by a rate change while they are sent.
#pragma once
#include <array>
#include <deque>
#include <functional>
#include <vector>

#include "core/access_log.h"
#include "core/clock.h"
#include "core/device.h"
#include "core/irq_line.h"
#include "core/registers.h"
#include "models/arinc429_line.h"

namespace board {

class Arinc429Tx : public Device {
 public:
  static constexpr int kChannels = 4;
  static constexpr size_t kFifoWords = 8;

  Arinc429Tx(Clock& clock, AccessLog& log, std::function<uint64_t()> hclk);
  std::string Name() const override { return "ARINC429T"; }
  std::vector<RegisterName> RegisterNames() const override { return regs_.Names(); }
  uint32_t Read(uint32_t offset, unsigned size) override;
  void Write(uint32_t offset, uint32_t value, unsigned size) override;
  void Reset() override;

  // The line output of channel n (1-4), used while its driver is on and `routed` says its pins carry it.
  void SetOutput(int n, std::function<bool()> routed, std::function<void(const Arinc429Word&)> out);
  // Every word sent, on channel n, whether or not a line carries it.
  void OnWord(std::function<void(int n, const Arinc429Word&)> cb) { internal_.push_back(std::move(cb)); }
  // Interrupt line of channel n (1-4): an enabled flag of the channel is set.
  Line& Irq(int n) { return irqs_.at(static_cast<size_t>(n - 1)); }

 private:
  struct Channel {
    std::deque<uint32_t> fifo;
    bool busy = false;  // a word or its gap is on the line
    Clock::EventId event = Clock::kNoEvent;
    std::function<bool()> routed;
    std::function<void(const Arinc429Word&)> out;
  };
  bool Enabled(int n) const;
  SimTime BitTicks(int n) const;
  void StartNext(int n);
  void Finish(int n, const Arinc429Word& word);
  void Stop(int n);
  void Update();

  Clock& clock_;
  AccessLog& log_;
  std::function<uint64_t()> hclk_;
  RegisterFile regs_;
  std::array<Channel, kChannels> channels_;
  std::array<Line, kChannels> irqs_;
  std::vector<std::function<void(int, const Arinc429Word&)>> internal_;
};

}  // namespace board
