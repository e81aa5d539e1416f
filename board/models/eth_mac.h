// The on-chip Ethernet controller: 16-bit registers (ETH_G_CFGl/h also as
// one 32-bit word), the 8 KB packet buffer (32-bit words) split by
// ETH_Dilimiter into the receive ring below and the transmit ring above.
// Receive: a frame that passes the address filter (own MAC from
// ETH_MAC_T/M/H, byte 0 in ETH_MAC_T's high half; broadcast; multicast by
// the 64-bit hash of the CRC's top six bits) is stored as a status word
// (low half: length without FCS) and its data words, wrapping at the ring
// end; R_Tail moves, R_COUNT (at most 7) goes up, RF_OK is flagged. A frame
// that does not fit, or an eighth while seven wait, is dropped, counted and
// flagged MISSED_F. Software takes a frame by writing ETH_STAT with R_COUNT
// one lower: any write with an R_COUNT below the live count takes exactly
// one off, so a frame stored between software's read and write still
// counts. Transmit: from X_Head, records of a length word, the data and a
// status word; each is sent at the PHY's line rate, padded to 60 bytes with
// PAD_EN, while the link is up (the transmitter waits while it is down).
// XRST/RRST in ETH_G_CFGh hold the sides in reset: X_Head goes to the
// delimiter, R_Tail and R_COUNT to 0. IFR bits are write-1-to-clear; the
// interrupt line is IFR & IMR.
// Not modelled: MDIO transfers (RDY is always set), event modes, error,
// control, long and short frame reception, collisions, digital loop-back,
// buffer modes other than the rings.
#pragma once
#include <array>
#include <cstdint>
#include <functional>

#include "core/access_log.h"
#include "core/clock.h"
#include "core/device.h"
#include "core/trace.h"
#include "core/irq_line.h"
#include "eth_phy.h"

namespace board {

class EthMac : public Device {
 public:
  static constexpr uint32_t kBufferSize = 0x2000;
  static constexpr unsigned kMaxWaiting = 7;

  EthMac(EthPhy& phy, AccessLog& log);
  std::string Name() const override { return "ETHERNET"; }
  uint32_t Read(uint32_t offset, unsigned size) override;
  void Write(uint32_t offset, uint32_t value, unsigned size) override;
  void Reset() override;
  Line& Irq() { return irq_; }

  // The packet buffer as its own bus region.
  class Buffer : public Device {
   public:
    explicit Buffer(EthMac& mac) : mac_(mac) {}
    std::string Name() const override { return "ETHERNET buffer"; }
    uint32_t Read(uint32_t offset, unsigned size) override;
    void Write(uint32_t offset, uint32_t value, unsigned size) override;
    void Reset() override {}

   private:
    EthMac& mac_;
  };
  Buffer& PacketBuffer() { return buffer_; }

  uint32_t Word(uint32_t offset) const { return words_[(offset % kBufferSize) / 4]; }
  uint16_t Reg(uint32_t offset) const { return regs_[offset / 2]; }
  // Frames dropped because the receive ring had no room or seven waited.
  uint64_t Missed() const { return missed_; }
  uint64_t Received() const { return received_; }
  std::vector<RegisterName> RegisterNames() const override;
  // `eth` traces: frames in and out by kind.
  void SetTracer(Tracer& trace) { trace_ = &trace; }
  // Whether the address filter takes a frame to dst.
  bool Accepts(const uint8_t* dst) const;

 private:
  void OnFrame(const EthFrame& frame);
  void TraceFrame(const char* way, const EthFrame& frame, const char* note = "");
  Tracer* trace_ = nullptr;
  void KickTransmit();
  void Flag(uint16_t bits);
  void UpdateIrq();
  uint32_t RxEnd() const;
  uint32_t TxStart() const { return RxEnd(); }
  void ApplyResets();
  uint16_t Stat() const;

  EthPhy& phy_;
  AccessLog& log_;
  Buffer buffer_{*this};
  Line irq_;
  std::array<uint16_t, 0x38 / 2> regs_{};
  std::array<uint32_t, kBufferSize / 4> words_{};
  unsigned r_count_ = 0;
  uint32_t r_tail_ = 0, x_head_ = 0;
  bool sending_ = false;
  uint64_t tx_gen_ = 0;  // a reset of the transmitter abandons the frame on the wire
  uint64_t missed_ = 0, received_ = 0;
};

}  // namespace board
