/*
 * Turns register accesses into timed serial frames and received characters back into register
 * state. A DR write queues a byte, StartTx moves it to the shifter and puts the whole frame on the
 * wire, and a clock event one frame later calls TxDone, which starts the next. In the other
 * direction the receiver hands complete characters to OnRxChar, which stores them with their error
 * bits until DR is read. Both paths set bits in ris_, and UpdateIrq must follow a change there or
 * in imsc_ for the line to match.
 */
#include "uart.h"

#include <cstdio>

#include "core/bus.h"

namespace board {

namespace {
enum : uint32_t {
  kDr = 0x00, kRsr = 0x04, kFr = 0x18, kIlpr = 0x20, kIbrd = 0x24, kFbrd = 0x28, kLcrH = 0x2C, kCr = 0x30,
  kIfls = 0x34, kImsc = 0x38, kRis = 0x3C, kMis = 0x40, kIcr = 0x44, kDmacr = 0x48
};
// FR
constexpr uint32_t kBusy = 1u << 3, kRxfe = 1u << 4, kTxff = 1u << 5, kRxff = 1u << 6, kTxfe = 1u << 7;
// LCR_H
constexpr uint32_t kBrk = 1u << 0, kPen = 1u << 1, kEps = 1u << 2, kStp2 = 1u << 3, kFen = 1u << 4,
                   kSps = 1u << 7;
// CR
constexpr uint32_t kUarten = 1u << 0, kSiren = 1u << 1, kLbe = 1u << 7, kTxe = 1u << 8, kRxe = 1u << 9,
                   kRtsen = 1u << 14, kCtsen = 1u << 15;
// 0x12 holds code 2 in both three-bit fields, so each FIFO's trigger starts at 8 of 16.
constexpr uint32_t kCrReset = kTxe | kRxe, kIflsReset = 0x12;
// Interrupt bits (IMSC, RIS, MIS, ICR)
constexpr uint32_t kRxIt = 1u << 4, kTxIt = 1u << 5, kFeIt = 1u << 7, kPeIt = 1u << 8, kBeIt = 1u << 9,
                   kOeIt = 1u << 10, kItMask = 0x7FFu;
// DR error bits
constexpr uint16_t kDrFe = 1u << 8, kDrPe = 1u << 9, kDrBe = 1u << 10, kDrOe = 1u << 11;
// Trigger levels of IFLS codes 0..4: 1/8 .. 7/8 of the FIFO.
constexpr unsigned kLevels[5] = {2, 4, 8, 12, 14};
}  // namespace

Uart::Uart(int number, Clock& clock, std::function<uint64_t()> clock_hz, Wiring wiring, AccessLog& log)
    : number_(number), clock_(clock), clock_hz_(std::move(clock_hz)), wiring_(std::move(wiring)), log_(log),
      receiver_(clock, wiring_.rx) {
  receiver_.OnChar([this](const SerialChar& c) { OnRxChar(c); });
  Reset();
}

void Uart::Reset() {
  // shifting_ is cleared below without TxDone running, so a leftover event would end a later
  // byte's frame too early.
  clock_.Cancel(tx_event_);
  tx_fifo_.clear();
  rx_fifo_.clear();
  shifting_ = overrun_ = false;
  rsr_ = ilpr_ = ibrd_ = fbrd_ = lcr_h_ = imsc_ = ris_ = dmacr_ = 0;
  ibrd_latched_ = fbrd_latched_ = 0;
  cr_ = kCrReset;
  ifls_ = kIflsReset;
  wiring_.tx.SetBreak(clock_.Now(), false);
  ConfigureReceiver();
  UpdateIrq();
}

bool Uart::FifoOn() const { return lcr_h_ & kFen; }

// With the FIFO off the level is 0, reached when the single holding entry moves to the shifter.
// Codes 5 to 7 fall back to code 2, which is 8 entries.
unsigned Uart::TxTrigger() const {
  const unsigned sel = ifls_ & 7u;
  return FifoOn() ? kLevels[sel < 5 ? sel : 2] : 0;
}

unsigned Uart::RxTrigger() const {
  const unsigned sel = (ifls_ >> 3) & 7u;
  return FifoOn() ? kLevels[sel < 5 ? sel : 2] : 1;
}

bool Uart::Enabled() const { return cr_ & kUarten; }

// Decodes LCR_H: 0x70, for example, gives 8 data bits, no parity and one stop bit, with the FIFOs
// on. Under stick parity EPS picks the constant level, set for zero and clear for one.
SerialFormat Uart::Format() const {
  SerialFormat f;
  f.data_bits = 5 + ((lcr_h_ >> 5) & 3u);
  f.stop_bits = (lcr_h_ & kStp2) ? 2 : 1;
  if (!(lcr_h_ & kPen))
    f.parity = SerialFormat::Parity::None;
  else if (lcr_h_ & kSps)
    f.parity = (lcr_h_ & kEps) ? SerialFormat::Parity::Zero : SerialFormat::Parity::One;
  else
    f.parity = (lcr_h_ & kEps) ? SerialFormat::Parity::Even : SerialFormat::Parity::Odd;
  return f;
}

BitPeriod Uart::Period() const {
  // Bit time = 16 x (IBRD + FBRD/64) / UARTCLK.
  const uint64_t hz = clock_hz_();
  // The divisor is held in 64ths so the fraction stays exact. IBRD 26 and FBRD 3 give 1667; at 48
  // MHz a bit lasts 1667 / 192000000 s, about 115177 baud.
  const uint64_t div64 = (static_cast<uint64_t>(ibrd_latched_) << 6) | fbrd_latched_;
  if (!hz || ibrd_latched_ == 0) return BitPeriod{0, 1};
  return BitPeriod{div64 * kTicksPerSecond, 4 * hz};
}

// Must run after each change to the enables, the latched settings or the clock, since the receiver
// keeps its own setup. The transmitter needs no such call: StartTx works out period and format for
// each byte.
void Uart::ConfigureReceiver() {
  receiver_.Configure(Format(), Period());
  receiver_.SetEnabled((cr_ & kUarten) && (cr_ & kRxe) && Period().Valid());
}

void Uart::StartTx() {
  // Callers need not check the state first: a busy shifter, an empty queue or a disabled
  // transmitter leaves the bytes queued for a later call.
  if (shifting_ || tx_fifo_.empty() || !(cr_ & kUarten) || !(cr_ & kTxe)) return;
  const BitPeriod period = Period();
  if (!period.Valid()) {
    log_.Report(AccessIssue::FirmwareError,
                Name() + " is enabled without a baud rate (UART clock off in UART_CLOCK, or IBRD 0): nothing is sent");
    return;
  }
  const unsigned before = static_cast<unsigned>(tx_fifo_.size());
  const uint8_t byte = tx_fifo_.front();
  tx_fifo_.pop_front();
  shifting_ = true;
  const SerialFormat format = Format();
  if (wiring_.tx_routed()) wiring_.tx.PostFrame(clock_.Now(), period, FrameLevels(byte, format));
  if (trace_ && trace_->On(TraceKind::kUart)) TraceChar(wiring_.tx_routed() ? "sends" : "sends (TX pin not routed)", {byte});
  tx_event_ = clock_.After(period.HalfBits(2 * format.FrameBits()), [this] { TxDone(); });
  // The flag rises only on the crossing, not whenever the queue is low. With trigger 8, going from
  // 9 to 8 raises it, while a queue that never passed 8 does not.
  if (before > TxTrigger() && tx_fifo_.size() <= TxTrigger()) {
    ris_ |= kTxIt;
    UpdateIrq();
  }
}

void Uart::TxDone() {
  tx_event_ = Clock::kNoEvent;
  // Has to precede StartTx, which returns at once while shifting_ is set.
  shifting_ = false;
  StartTx();
}

// Dereferences trace_, so callers check it first. Printable characters are also shown as text, so
// 0x41 appears as 0x41 'A'.
void Uart::TraceChar(const char* way, const SerialChar& c) {
  char shown[8] = "";
  if (c.data >= 0x20 && c.data < 0x7F) std::snprintf(shown, sizeof shown, " '%c'", c.data);
  char line[120];
  std::snprintf(line, sizeof line, "%s 0x%02X%s at %.0f %s%s%s%s", way, c.data, shown, Baud(), Format().Describe().c_str(),
                c.framing_error ? ", framing error" : "", c.parity_error ? ", parity error" : "", c.brk ? ", break" : "");
  trace_->Emit(Name(), line);
}

std::vector<RegisterName> Uart::RegisterNames() const {
  // The two entries with true are those whose Read does more than return a value: DR removes a
  // character and ICR reports an error.
  return {{kDr, "DR", true}, {kRsr, "RSR_ECR"}, {kFr, "FR"},     {kIlpr, "ILPR"}, {kIbrd, "IBRD"},
          {kFbrd, "FBRD"},   {kLcrH, "LCR_H"},  {kCr, "CR"},     {kIfls, "IFLS"}, {kImsc, "IMSC"},
          {kRis, "RIS"},     {kMis, "MIS"},     {kIcr, "ICR", true},   {kDmacr, "DMACR"}};
}

void Uart::OnRxChar(const SerialChar& c) {
  if (!wiring_.rx_routed()) return;
  if (trace_ && trace_->On(TraceKind::kUart)) TraceChar("receives", c);
  uint16_t word = c.data;
  if (c.framing_error) word |= kDrFe;
  if (c.parity_error) word |= kDrPe;
  if (c.brk) word |= kDrBe;
  if (rx_fifo_.size() >= Depth()) {
    // Overrun: the character in the shift register is lost.
    overrun_ = true;
    // This bit outlives later DR reads and goes only with a write to RSR or a reset, whereas
    // overrun_ marks just the next stored character.
    rsr_ |= 1u << 3;
    ris_ |= kOeIt;
    UpdateIrq();
    return;
  }
  if (overrun_) word |= kDrOe;
  overrun_ = false;
  rx_fifo_.push_back(word);
  if (c.framing_error) ris_ |= kFeIt;
  if (c.parity_error) ris_ |= kPeIt;
  if (c.brk) ris_ |= kBeIt;
  // Tested at or above the level, so after firmware clears the flag through ICR without draining
  // the queue, the next character raises it again.
  if (rx_fifo_.size() >= RxTrigger()) ris_ |= kRxIt;
  UpdateIrq();
}

uint32_t Uart::Read(uint32_t offset, unsigned size) {
  switch (offset) {
    case kDr: {
      if (rx_fifo_.empty()) return 0;
      const uint16_t word = rx_fifo_.front();
      rx_fifo_.pop_front();
      // Error bits 8 to 10 of the word just read replace RSR bits 0 to 2, and the overrun bit is
      // kept. A word of 0x141 leaves the framing bit set.
      rsr_ = (rsr_ & (1u << 3)) | ((word >> 8) & 7u);
      if (rx_fifo_.size() < RxTrigger()) {
        ris_ &= ~kRxIt;
        UpdateIrq();
      }
      return word;
    }
    case kRsr: return rsr_;
    case kFr: {
      uint32_t fr = 0;
      // BUSY covers the shifter as well as the queue, but TXFE only the queue: while the last byte
      // is on the wire both are set.
      if (shifting_ || !tx_fifo_.empty()) fr |= kBusy;
      if (rx_fifo_.empty()) fr |= kRxfe;
      if (rx_fifo_.size() >= Depth()) fr |= kRxff;
      if (tx_fifo_.size() >= Depth()) fr |= kTxff;
      if (tx_fifo_.empty()) fr |= kTxfe;
      return fr;
    }
    case kIlpr: return ilpr_;
    case kIbrd: return ibrd_;
    case kFbrd: return fbrd_;
    case kLcrH: return lcr_h_;
    case kCr: return cr_;
    case kIfls: return ifls_;
    case kImsc: return imsc_;
    case kRis: return ris_;
    case kMis: return ris_ & imsc_;
    case kDmacr: return dmacr_;
    case kIcr:
      log_.Report(AccessIssue::FirmwareError, "read of write-only " + Name() + " ICR");
      return 0;
    default:
      log_.Report(AccessIssue::FirmwareError, Name() + " read at reserved offset " + Hex(offset));
      return 0;
  }
}

void Uart::Write(uint32_t offset, uint32_t value, unsigned size) {
  switch (offset) {
    case kDr:
      // The byte in the shifter does not count. With the FIFO off, two quick writes to an idle,
      // running transmitter fit, one shifting and one held; a third is lost.
      if (tx_fifo_.size() >= Depth()) {
        log_.Report(AccessIssue::FirmwareError, Name() + " DR written while the transmit side is full: byte lost");
        return;
      }
      tx_fifo_.push_back(static_cast<uint8_t>(value));
      if (tx_fifo_.size() > TxTrigger()) {
        ris_ &= ~kTxIt;
        UpdateIrq();
      }
      StartTx();
      return;
    case kRsr: rsr_ = 0; return;
    case kIlpr: ilpr_ = value & 0xFFu; return;
    case kIbrd: ibrd_ = value & 0xFFFFu; return;
    case kFbrd: fbrd_ = value & 0x3Fu; return;
    case kLcrH: {
      const uint32_t v = value & 0xFFu;
      // Compares with the old value, so it must come before the assignment. Switching break on or
      // off while enabled is not reported.
      if ((cr_ & kUarten) && ((v ^ lcr_h_) & ~kBrk))
        log_.Report(AccessIssue::FirmwareError, Name() + " LCR_H changed while the UART is enabled");
      lcr_h_ = v;
      // Divisor writes take effect only here, so firmware sets IBRD and FBRD before LCR_H.
      ibrd_latched_ = ibrd_;
      fbrd_latched_ = fbrd_;
      wiring_.tx.SetBreak(clock_.Now(), (lcr_h_ & kBrk) && (cr_ & kUarten) && wiring_.tx_routed());
      ConfigureReceiver();
      return;
    }
    case kCr:
      cr_ = value & 0xFF87u;
      if (cr_ & (kSiren | kLbe | kRtsen | kCtsen))
        log_.Report(AccessIssue::NotModelled, Name() + " IrDA, loop-back or hardware flow control in CR");
      wiring_.tx.SetBreak(clock_.Now(), (lcr_h_ & kBrk) && (cr_ & kUarten) && wiring_.tx_routed());
      ConfigureReceiver();
      // Sends bytes that were written to DR while the transmitter was off.
      StartTx();
      return;
    case kIfls: ifls_ = value & 0x3Fu; return;
    case kImsc:
      imsc_ = value & kItMask;
      UpdateIrq();
      return;
    case kIcr:
      // A cleared transmit flag stays down until the queue next falls through its trigger level,
      // even if it is empty now.
      ris_ &= ~(value & kItMask);
      UpdateIrq();
      return;
    case kDmacr:
      dmacr_ = value & 7u;
      if (dmacr_) log_.Report(AccessIssue::NotModelled, Name() + " DMA requests");
      return;
    case kFr:
    case kRis:
    case kMis: log_.Report(AccessIssue::FirmwareError, "write to read-only " + Name() + " register " + Hex(offset)); return;
    default: log_.Report(AccessIssue::FirmwareError, Name() + " write at reserved offset " + Hex(offset));
  }
}

}  // namespace board
