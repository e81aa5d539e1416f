// UART (PL011-style): baud rate from IBRD/FBRD and the UART clock, latched
// with the frame format by the write of LCR_H; one character time per byte
// on the wire; transmit holding register and receive register (16-deep
// FIFOs with FEN); flags, error bits, raw and masked interrupts on one line.
// The transmit interrupt rises when the transmit side falls to its trigger
// level (FIFO off: the holding register empties into the shifter), the
// receive interrupt when a character brings the receive side to its level.
// Not modelled: IrDA, modem lines and hardware flow control, loop-back
// (LBE), DMA, the receive time-out interrupt, the pins' levels bit by bit.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>

#include "core/access_log.h"
#include "core/clock.h"
#include "core/device.h"
#include "core/irq_line.h"
#include "core/trace.h"
#include "serial_line.h"

namespace board {

class Uart : public Device {
 public:
  static constexpr unsigned kFifoDepth = 16;

  struct Wiring {
    SerialWire& tx;  // the line this UART drives
    SerialWire& rx;  // the line it listens to
    // Whether the pins connect the UART to those lines (port function).
    std::function<bool()> tx_routed = [] { return true; };
    std::function<bool()> rx_routed = [] { return true; };
  };

  // clock_hz gives this UART's clock after its divider (0 while off).
  Uart(int number, Clock& clock, std::function<uint64_t()> clock_hz, Wiring wiring, AccessLog& log);
  std::string Name() const override { return "UART" + std::to_string(number_); }
  uint32_t Read(uint32_t offset, unsigned size) override;
  void Write(uint32_t offset, uint32_t value, unsigned size) override;
  void Reset() override;

  // The clock controller changed a frequency: the receiver follows.
  void ClockChanged() override { ConfigureReceiver(); }
  Line& Irq() { return irq_; }

  // As programmed (latched by LCR_H); period invalid while unclocked.
  SerialFormat Format() const;
  BitPeriod Period() const;
  double Baud() const { return Period().Baud(); }
  bool Enabled() const;
  bool Receiving() const { return receiver_.Enabled(); }
  std::vector<RegisterName> RegisterNames() const override;
  // `uart` traces: each byte sent and received with the line settings and errors.
  void SetTracer(Tracer& trace) { trace_ = &trace; }

 private:
  bool FifoOn() const;
  unsigned Depth() const { return FifoOn() ? kFifoDepth : 1; }
  unsigned TxTrigger() const;
  unsigned RxTrigger() const;
  void StartTx();
  void TxDone();
  void OnRxChar(const SerialChar& c);
  void ConfigureReceiver();
  void UpdateIrq() { irq_.Set((ris_ & imsc_) != 0); }
  void TraceChar(const char* way, const SerialChar& c);
  Tracer* trace_ = nullptr;

  int number_;
  Clock& clock_;
  std::function<uint64_t()> clock_hz_;
  Wiring wiring_;
  AccessLog& log_;
  Line irq_;
  SerialReceiver receiver_;
  std::deque<uint8_t> tx_fifo_;
  std::deque<uint16_t> rx_fifo_;  // character and its error bits 8..11
  bool shifting_ = false;
  bool overrun_ = false;  // the next stored character carries OE
  Clock::EventId tx_event_ = Clock::kNoEvent;
  uint32_t rsr_ = 0, ilpr_ = 0, ibrd_ = 0, fbrd_ = 0, lcr_h_ = 0, cr_ = 0, ifls_ = 0, imsc_ = 0, ris_ = 0, dmacr_ = 0;
  uint32_t ibrd_latched_ = 0, fbrd_latched_ = 0;
};

}  // namespace board
