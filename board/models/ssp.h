// SSP (PL022-style synchronous serial port) as SPI master: CR0/CR1 frame
// format and enables, 8-entry transmit and receive FIFOs, status flags,
// clock prescaler, raw/masked interrupts (overrun, time-out, RX, TX) on one
// line. Bit rate = SSP clock / (CPSDVSR x (1 + SCR)); one frame takes its
// length in bit times, then the byte moves in both directions at once. A
// frame clocked in while the receive FIFO is full is lost (overrun).
// Not modelled: slave mode, TI and Microwire formats, DMA transfers, the
// receive time-out timing (RT never rises), pin levels bit by bit.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "core/access_log.h"
#include "core/clock.h"
#include "core/device.h"
#include "core/irq_line.h"
#include "spi_device.h"

namespace board {

class Ssp : public Device {
 public:
  static constexpr unsigned kFifoDepth = 8;

  struct Wiring {
    SpiDevice& bus;  // what sits on the clock and data lines (a decoder, a part)
    // Whether the port pins carry the SSP's clock and data (port function).
    std::function<bool()> routed = [] { return true; };
  };

  // clock_hz gives the SSP clock after its BRG divider (0 while off).
  Ssp(int number, Clock& clock, std::function<uint64_t()> clock_hz, Wiring wiring, AccessLog& log);
  std::string Name() const override { return "SSP" + std::to_string(number_); }
  uint32_t Read(uint32_t offset, unsigned size) override;
  void Write(uint32_t offset, uint32_t value, unsigned size) override;
  void Reset() override;
  bool IsQuietWrite(uint32_t, uint32_t) const override { return false; }

  Line& Irq() { return irq_; }
  // Bits per second as programmed now (0 while unclocked or disabled).
  double BitRate() const;
  unsigned Mode() const;  // CPOL << 1 | CPHA
  bool Busy() const { return shifting_ || !tx_fifo_.empty(); }
  // Frames exchanged since the last reset.
  uint64_t Frames() const { return frames_; }

 private:
  bool Running() const;
  unsigned FrameBits() const { return (cr0_ & 0xFu) + 1; }
  void Kick();
  void FrameDone();
  void UpdateIrq();

  int number_;
  Clock& clock_;
  std::function<uint64_t()> clock_hz_;
  Wiring wiring_;
  AccessLog& log_;
  Line irq_;
  std::deque<uint16_t> tx_fifo_, rx_fifo_;
  bool shifting_ = false;
  uint16_t shift_out_ = 0;
  uint64_t frames_ = 0;
  Clock::EventId frame_event_ = Clock::kNoEvent;
  uint32_t cr0_ = 0, cr1_ = 0, cpsr_ = 0, imsc_ = 0, ror_ = 0, dmacr_ = 0;
};

}  // namespace board
