/*
 * Simulates a serial master that queues the frames written to DR, sends them one at a time over
 * the wired bus and queues what comes back. A DR write pushes a frame, and Kick starts it if the
 * shifter is free and the port runs; a clock event then calls FrameDone, which makes the exchange,
 * stores the answer and kicks the next frame. From Kick to FrameDone shifting_ is set and one
 * event is outstanding. The interrupt line is worked out from the FIFO fill and the overrun flag,
 * so a change to either must be followed by UpdateIrq.
 */
#include "ssp.h"

#include "core/bus.h"

namespace board {

namespace {
enum : uint32_t {
  kCr0 = 0x00, kCr1 = 0x04, kDr = 0x08, kSr = 0x0C, kCpsr = 0x10, kImsc = 0x14, kRis = 0x18, kMis = 0x1C,
  kIcr = 0x20, kDmacr = 0x24
};
constexpr uint32_t kLbm = 1u << 0, kSse = 1u << 1, kMs = 1u << 2;
constexpr uint32_t kTfe = 1u << 0, kTnf = 1u << 1, kRne = 1u << 2, kRff = 1u << 3, kBsy = 1u << 4;
constexpr uint32_t kRorIt = 1u << 0, kRtIt = 1u << 1, kRxIt = 1u << 2, kTxIt = 1u << 3;
}  // namespace

Ssp::Ssp(int number, Clock& clock, std::function<uint64_t()> clock_hz, Wiring wiring, AccessLog& log)
    : number_(number), clock_(clock), clock_hz_(std::move(clock_hz)), wiring_(std::move(wiring)), log_(log) {
  Reset();
}

void Ssp::Reset() {
  // Left pending, the event would call FrameDone after the reset and store an answer to a frame
  // that was dropped.
  clock_.Cancel(frame_event_);
  tx_fifo_.clear();
  rx_fifo_.clear();
  shifting_ = false;
  cr0_ = cr1_ = cpsr_ = imsc_ = ror_ = dmacr_ = 0;
  UpdateIrq();
}

// CR0 has the polarity in bit 6 and the phase in bit 7, the reverse of their order in the mode
// number: bit 6 alone gives mode 2, bit 7 alone mode 1.
unsigned Ssp::Mode() const { return ((cr0_ >> 6) & 1u) << 1 | ((cr0_ >> 7) & 1u); }

double Ssp::BitRate() const {
  const uint64_t hz = clock_hz_();
  const uint32_t div = cpsr_ * (1 + ((cr0_ >> 8) & 0xFFu));
  if (!hz || !div || !(cr1_ & kSse)) return 0;
  return static_cast<double>(hz) / div;
}

bool Ssp::Running() const { return (cr1_ & kSse) && !(cr1_ & kMs) && BitRate() > 0; }

void Ssp::Kick() {
  if (shifting_ || tx_fifo_.empty() || !Running()) return;
  shifting_ = true;
  shift_out_ = tx_fifo_.front();
  // The frame leaves the FIFO when it starts, so eight more can wait behind the one being shifted.
  tx_fifo_.pop_front();
  const uint64_t hz = clock_hz_();
  // CPSR 2 and SCR 3 divide by 8, so an 8-bit frame lasts 64 SSP clocks. Running() has already
  // ruled out a zero hz.
  const uint64_t div = uint64_t{cpsr_} * (1 + ((cr0_ >> 8) & 0xFFu));
  // Master-clock ticks for the frame, from the exact divided rate.
  const SimTime ticks = (kTicksPerSecond * div * FrameBits() + hz / 2) / hz;
  frame_event_ = clock_.After(ticks ? ticks : 1, [this] { FrameDone(); });
  UpdateIrq();
}

void Ssp::FrameDone() {
  frame_event_ = Clock::kNoEvent;
  shifting_ = false;
  frames_++;
  uint16_t in;
  if (cr1_ & kLbm) {
    in = shift_out_;
  } else if (!wiring_.routed()) {
    in = 0xFFFF;  // pins not on the SSP function: nothing is clocked out
  } else {
    if (FrameBits() != 8) log_.Report(AccessIssue::NotModelled, Name() + ": frames other than 8 bits");
    in = wiring_.bus.Transfer(static_cast<uint8_t>(shift_out_), Mode());
  }
  in &= static_cast<uint16_t>((1u << FrameBits()) - 1);
  // A full FIFO keeps its older entries and the new frame is dropped; ror_ then stays set until
  // ICR or a reset clears it.
  if (rx_fifo_.size() < kFifoDepth)
    rx_fifo_.push_back(in);
  else
    ror_ = 1;
  UpdateIrq();
  Kick();
}

// At a depth of 8, RX is raised from 4 entries up and TX from 4 entries down, so TX is already
// raised when the FIFO is empty after a reset.
void Ssp::UpdateIrq() {
  uint32_t ris = ror_ ? kRorIt : 0;
  if (rx_fifo_.size() >= kFifoDepth / 2) ris |= kRxIt;
  if (tx_fifo_.size() <= kFifoDepth / 2) ris |= kTxIt;
  irq_.Set((ris & imsc_) != 0);
}

uint32_t Ssp::Read(uint32_t offset, unsigned size) {
  switch (offset) {
    case kCr0: return cr0_;
    case kCr1: return cr1_;
    case kDr: {
      if (rx_fifo_.empty()) return 0;
      const uint16_t v = rx_fifo_.front();
      rx_fifo_.pop_front();
      UpdateIrq();
      return v;
    }
    case kSr: {
      uint32_t sr = 0;
      if (tx_fifo_.empty()) sr |= kTfe;
      if (tx_fifo_.size() < kFifoDepth) sr |= kTnf;
      if (!rx_fifo_.empty()) sr |= kRne;
      if (rx_fifo_.size() >= kFifoDepth) sr |= kRff;
      if (Busy()) sr |= kBsy;
      return sr;
    }
    case kCpsr: return cpsr_;
    case kImsc: return imsc_;
    case kRis:
    case kMis: {
      uint32_t ris = ror_ ? kRorIt : 0;
      if (rx_fifo_.size() >= kFifoDepth / 2) ris |= kRxIt;
      if (tx_fifo_.size() <= kFifoDepth / 2) ris |= kTxIt;
      return offset == kRis ? ris : (ris & imsc_);
    }
    case kDmacr: return dmacr_;
    case kIcr: log_.Report(AccessIssue::FirmwareError, Name() + ": ICR is write-only"); return 0;
    default: log_.Report(AccessIssue::FirmwareError, Name() + ": read of unknown offset " + Hex(offset)); return 0;
  }
}

void Ssp::Write(uint32_t offset, uint32_t value, unsigned size) {
  switch (offset) {
    // No Kick here: 1 + SCR is never 0, so CR0 cannot turn a stopped port into a running one.
    case kCr0: cr0_ = value & 0xFFFFu; break;
    case kCr1:
      cr1_ = value & 0xFu;
      if (cr1_ & kMs) log_.Report(AccessIssue::NotModelled, Name() + ": slave mode");
      // Frames queued while the port was disabled start now. Clearing the enable lets the current
      // frame finish and holds the rest.
      Kick();
      break;
    case kDr:
      if (tx_fifo_.size() >= kFifoDepth) {
        log_.Report(AccessIssue::FirmwareError, Name() + ": DR written with the transmit FIFO full (byte lost)");
        break;
      }
      tx_fifo_.push_back(static_cast<uint16_t>(value & 0xFFFFu));
      UpdateIrq();
      Kick();
      break;
    case kCpsr: cpsr_ = value & 0xFEu; Kick(); break;
    case kImsc: imsc_ = value & 0xFu; UpdateIrq(); break;
    case kIcr:
      // Only the overrun is latched; RX and TX follow the FIFOs and cannot be cleared here.
      if (value & kRorIt) ror_ = 0;
      UpdateIrq();
      break;
    case kDmacr:
      dmacr_ = value & 3u;
      if (dmacr_) log_.Report(AccessIssue::NotModelled, Name() + ": DMA requests");
      break;
    case kSr:
    case kRis:
    case kMis: log_.Report(AccessIssue::FirmwareError, Name() + ": write to a read-only register " + Hex(offset)); break;
    default: log_.Report(AccessIssue::FirmwareError, Name() + ": write to unknown offset " + Hex(offset)); break;
  }
}

}  // namespace board
