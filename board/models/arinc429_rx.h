// ARINC 429 receiver: eight channels, each keeping received words in a
// 16-word FIFO read through its DATAn_R register. A channel takes words
// from its line while its line receiver is on (CONTROL9), or from
// transmitter channel ((n - 1) & 3) + 1 inside the chip in loop-back
// (CONTROL2 LB). A word at a bit rate more than 5 % off the channel's own,
// with even parity while the parity check is on (CONTROL8), or arriving at
// a full FIFO sets ERR and is dropped; with the SDI check on (CONTROL2 SD)
// a word whose bits 8 and 9 differ from SDI1/SDI2 is dropped quietly.
// Not modelled: line voltages, bit-level decoding and noise, DMA requests.
#pragma once
#include <array>
#include <deque>
#include <functional>

#include "core/access_log.h"
#include "core/device.h"
#include "core/irq_line.h"
#include "core/registers.h"
#include "models/arinc429_line.h"

namespace board {

class Arinc429Rx : public Device {
 public:
  static constexpr int kChannels = 8;
  static constexpr size_t kFifoWords = 16;

  Arinc429Rx(AccessLog& log, std::function<uint64_t()> hclk);
  std::string Name() const override { return "ARINC429R"; }
  std::vector<RegisterName> RegisterNames() const override { return regs_.Names(); }
  uint32_t Read(uint32_t offset, unsigned size) override;
  void Write(uint32_t offset, uint32_t value, unsigned size) override;
  void Reset() override;

  // A word ended on the line of channel n (1-8); `routed` tells whether its pins carry the line in.
  void LineWord(int n, const Arinc429Word& word);
  void SetRouted(int n, std::function<bool()> routed) { routed_.at(static_cast<size_t>(n - 1)) = std::move(routed); }
  // A word ended on transmitter channel tx (1-4) inside the chip.
  void InternalWord(int tx, const Arinc429Word& word);
  Line& Irq() { return irq_; }

 private:
  void Accept(int n, const Arinc429Word& word);
  SimTime BitTicks(int n) const;
  void Update();

  AccessLog& log_;
  std::function<uint64_t()> hclk_;
  RegisterFile regs_;
  std::array<std::deque<uint32_t>, kChannels> fifos_;
  std::array<std::function<bool()>, kChannels> routed_;
  uint32_t errors_ = 0;  // ERR bits, one a channel
  Line irq_;
};

}  // namespace board
