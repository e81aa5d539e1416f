/*
 * Moves Ethernet frames between a word buffer shared with software and the PHY. Arriving frames
 * pass from OnFrame through the address filter into the lower ring, advancing r_tail_ and
 * r_count_. KickTransmit takes one record at a time from the upper ring, and x_head_ moves when
 * the PHY reports it sent. Register writes, PHY state changes and finished frames all call
 * KickTransmit, so it checks its conditions itself. The interrupt line depends on the flag and
 * mask registers, so a change to either must end in UpdateIrq. Set the delimiter before writing
 * XRST, since x_head_ is loaded from it then.
 */
#include "eth_mac.h"

#include <algorithm>

#include "core/bus.h"

namespace board {

namespace {
// Byte offsets of 16-bit registers; regs_ is indexed by half of them.
enum : uint32_t {
  kDilimiter = 0x00, kMacT = 0x02, kMacM = 0x04, kMacH = 0x06, kHash0 = 0x08, kRCfg = 0x18, kXCfg = 0x1A,
  kGCfgL = 0x1C, kGCfgH = 0x1E, kImr = 0x20, kIfr = 0x22, kMdioCtrl = 0x24, kMdioData = 0x26, kRHead = 0x28,
  kXTail = 0x2A, kRTail = 0x2C, kXHead = 0x2E, kStat = 0x30, kReserved = 0x32, kPhyControl = 0x34, kPhyStatus = 0x36
};
constexpr uint16_t kRCfgMca = 1u << 0, kRCfgBca = 1u << 1, kRCfgUca = 1u << 2, kRCfgAc = 1u << 3, kRCfgEn = 1u << 15;
constexpr uint16_t kXCfgPad = 1u << 7, kXCfgEn = 1u << 15;
constexpr uint16_t kXrst = 1u << 0, kRrst = 1u << 1;
constexpr uint16_t kRfOk = 1u << 0, kMissed = 1u << 1, kXfOk = 1u << 8, kXfErr = 1u << 9;
constexpr uint16_t kMdioRdy = 1u << 15;
constexpr size_t kMinFrame = 60;

uint32_t Crc32(const uint8_t* p, size_t n) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; i++) {
    crc ^= p[i];
    // The subtraction turns the low bit into a mask of all ones or zero, so the polynomial is
    // applied only when a one is shifted out.
    for (int b = 0; b < 8; b++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}
}  // namespace

EthMac::EthMac(EthPhy& phy, AccessLog& log) : phy_(phy), log_(log) {
  // The callbacks hold this object's address, so the MAC must stay in place for as long as the PHY
  // can call them.
  phy_.OnReceive([this](const EthFrame& f) { OnFrame(f); });
  phy_.OnStateChange([this] { KickTransmit(); });
  Reset();
}

void EthMac::Reset() {
  regs_.fill(0);
  words_.fill(0);
  regs_[kDilimiter / 2] = 0x1000;
  regs_[kGCfgL / 2] = 0x0080;
  // Both sides start in reset, so nothing is received or sent until software clears these bits.
  regs_[kGCfgH / 2] = kXrst | kRrst;
  regs_[kXTail / 2] = 0x1000;
  r_count_ = 0;
  r_tail_ = 0;
  x_head_ = 0x1000;
  sending_ = false;
  // A frame still on the wire will call back later; the new generation makes that call do nothing.
  tx_gen_++;
  missed_ = received_ = 0;
  UpdateIrq();
}

// Word-aligned and capped at the buffer size, since it bounds both rings in words_. A delimiter of
// 0x1006 gives 0x1004.
uint32_t EthMac::RxEnd() const { return std::min<uint32_t>(regs_[kDilimiter / 2] & ~3u, kBufferSize); }

uint16_t EthMac::Stat() const {
  // Three waiting frames give 0x60 here; bits 0 and 4 mark none and seven waiting, bit 8 an empty
  // transmit ring.
  uint16_t s = static_cast<uint16_t>(r_count_ << 5);
  if (r_count_ == 0) s |= 1u << 0;
  if (r_count_ == kMaxWaiting) s |= 1u << 4;
  if (x_head_ == regs_[kXTail / 2]) s |= 1u << 8;
  return s;
}

std::vector<RegisterName> EthMac::RegisterNames() const {
  return {{kDilimiter, "ETH_Dilimiter"}, {kMacT, "ETH_MAC_T"},     {kMacM, "ETH_MAC_M"},         {kMacH, "ETH_MAC_H"},
          {kHash0, "ETH_HASH0"},         {kHash0 + 2, "ETH_HASH1"}, {kHash0 + 4, "ETH_HASH2"},     {kHash0 + 6, "ETH_HASH3"},
          {kRCfg, "ETH_R_CFG"},          {kXCfg, "ETH_X_CFG"},     {kGCfgL, "ETH_G_CFGl"},       {kGCfgH, "ETH_G_CFGh"},
          {kImr, "ETH_IMR"},             {kIfr, "ETH_IFR"},        {kMdioCtrl, "ETH_MDIO_CTRL"}, {kMdioData, "ETH_MDIO_DATA"},
          {kRHead, "ETH_R_Head"},        {kXTail, "ETH_X_Tail"},   {kRTail, "ETH_R_Tail"},       {kXHead, "ETH_X_Head"},
          {kStat, "ETH_STAT"},           {kPhyControl, "PHY_Control"}, {kPhyStatus, "PHY_Status"}};
}

uint32_t EthMac::Read(uint32_t offset, unsigned size) {
  if (offset == kGCfgL && size == 4) return regs_[kGCfgL / 2] | (static_cast<uint32_t>(regs_[kGCfgH / 2]) << 16);
  switch (offset) {
    // The live values of this and the next four registers are in members or the PHY, not in their
    // regs_ slots.
    case kRTail: return r_tail_;
    case kXHead: return x_head_;
    case kStat: return Stat();
    case kPhyControl: return phy_.Control();
    case kPhyStatus: return phy_.Status();
    case kMdioCtrl: return regs_[offset / 2] | kMdioRdy;
    case kReserved:
      log_.Report(AccessIssue::FirmwareError, "ETHERNET read at reserved offset " + Hex(offset));
      return 0;
    default:
      if (offset >= 0x38 || (offset & 1)) {
        log_.Report(AccessIssue::FirmwareError, "ETHERNET read at reserved offset " + Hex(offset));
        return 0;
      }
      return regs_[offset / 2];
  }
}

void EthMac::Write(uint32_t offset, uint32_t value, unsigned size) {
  if (offset == kGCfgL && size == 4) {
    regs_[kGCfgL / 2] = static_cast<uint16_t>(value);
    regs_[kGCfgH / 2] = static_cast<uint16_t>(value >> 16);
    ApplyResets();
    return;
  }
  const uint16_t v = static_cast<uint16_t>(value);
  switch (offset) {
    case kRTail:
    case kXHead:
    case kPhyStatus:
      log_.Report(AccessIssue::FirmwareError, "write to read-only ETHERNET register at " + Hex(offset));
      return;
    // With four waiting, a written count of 3 or 0 leaves three, and 4 changes nothing.
    case kStat:
      // Software takes one frame; it cannot raise or clear the count.
      if (((v >> 5) & 7u) < r_count_) r_count_--;
      return;
    case kIfr:
      regs_[kIfr / 2] &= static_cast<uint16_t>(~v);
      UpdateIrq();
      return;
    case kImr:
      regs_[kImr / 2] = v;
      UpdateIrq();
      return;
    case kPhyControl: phy_.WriteControl(v); return;
    case kGCfgL:
    case kGCfgH:
      regs_[offset / 2] = v;
      ApplyResets();
      return;
    case kXTail:
      regs_[kXTail / 2] = static_cast<uint16_t>(v & ~3u);
      KickTransmit();
      return;
    case kRHead: regs_[kRHead / 2] = static_cast<uint16_t>(v & ~3u); return;
    case kXCfg:
      regs_[kXCfg / 2] = v;
      KickTransmit();
      return;
    case kReserved:
      log_.Report(AccessIssue::FirmwareError, "ETHERNET write at reserved offset " + Hex(offset));
      return;
    default:
      if (offset >= 0x38 || (offset & 1)) {
        log_.Report(AccessIssue::FirmwareError, "ETHERNET write at reserved offset " + Hex(offset));
        return;
      }
      regs_[offset / 2] = v;
      return;
  }
}

void EthMac::ApplyResets() {
  const uint16_t h = regs_[kGCfgH / 2];
  if (h & kRrst) {
    r_tail_ = 0;
    r_count_ = 0;
  }
  if (h & kXrst) {
    x_head_ = TxStart();
    sending_ = false;
    tx_gen_++;
  }
  // Clearing XRST may find records already queued, so sending is tried after the resets are
  // applied.
  KickTransmit();
}

void EthMac::Flag(uint16_t bits) {
  regs_[kIfr / 2] |= bits;
  UpdateIrq();
}

void EthMac::UpdateIrq() { irq_.Set((regs_[kIfr / 2] & regs_[kImr / 2]) != 0); }

bool EthMac::Accepts(const uint8_t* dst) const {
  const uint16_t cfg = regs_[kRCfg / 2];
  if (!(cfg & kRCfgAc)) return true;
  // Each register holds two address bytes, the earlier in its high half: 0x0011, 0x2233, 0x4455
  // stand for 00:11:22:33:44:55.
  const uint8_t own[6] = {static_cast<uint8_t>(regs_[kMacT / 2] >> 8), static_cast<uint8_t>(regs_[kMacT / 2]),
                          static_cast<uint8_t>(regs_[kMacM / 2] >> 8), static_cast<uint8_t>(regs_[kMacM / 2]),
                          static_cast<uint8_t>(regs_[kMacH / 2] >> 8), static_cast<uint8_t>(regs_[kMacH / 2])};
  if ((cfg & kRCfgUca) && std::equal(own, own + 6, dst)) return true;
  const bool broadcast = std::all_of(dst, dst + 6, [](uint8_t b) { return b == 0xFF; });
  // Broadcast has the group bit set too; returning here keeps it out of the hash below.
  if (broadcast) return (cfg & kRCfgBca) != 0;
  if ((dst[0] & 1) && (cfg & kRCfgMca)) {
    // The six bits pick one of 64 filter bits: 37 is bit 5 of the third hash register.
    const unsigned bit = Crc32(dst, 6) >> 26;
    return (regs_[kHash0 / 2 + bit / 16] >> (bit % 16)) & 1u;
  }
  return false;
}

void EthMac::TraceFrame(const char* way, const EthFrame& frame, const char* note) {
  if (trace_ && trace_->On(TraceKind::kEth)) trace_->Emit(Name(), std::string(way) + " " + DescribeEthFrame(frame) + note);
}

void EthMac::OnFrame(const EthFrame& frame) {
  // Fourteen bytes hold both addresses and the type, so the filter below has the six bytes it
  // reads.
  if (!(regs_[kRCfg / 2] & kRCfgEn) || (regs_[kGCfgH / 2] & kRrst) || frame.size() < 14)
    return TraceFrame("ignores", frame, " (receiver off or in reset)");
  if (!Accepts(frame.data())) return TraceFrame("ignores", frame, " (not for its address)");
  const uint32_t size = RxEnd();
  // The minimum of 4 avoids a division by zero here when the delimiter is 0.
  const uint32_t head = regs_[kRHead / 2] % std::max<uint32_t>(size, 4);
  // With no frame waiting the ring counts as empty wherever R_Head stands. Otherwise the used span
  // may wrap: tail 0x100 and head 0xF00 in a 0x1000 ring give 0x200 bytes.
  const uint32_t used = r_count_ == 0 ? 0 : (r_tail_ + size - head) % size;
  // A 61-byte frame needs 68 bytes: the length word and sixteen data words.
  const uint32_t need = 4 + ((static_cast<uint32_t>(frame.size()) + 3) & ~3u);
  // One word stays free, so a full ring never reads as empty.
  if (size == 0 || r_count_ >= kMaxWaiting || used + need + 4 > size) {
    missed_++;
    Flag(kMissed);
    return TraceFrame("drops", frame, " (receive ring full)");
  }
  uint32_t w = r_tail_ / 4;
  const uint32_t end = size / 4;
  words_[w] = static_cast<uint32_t>(frame.size() & 0xFFFF);
  w = (w + 1) % end;
  for (size_t i = 0; i < frame.size(); i += 4) {
    uint32_t word = 0;
    for (size_t b = 0; b < 4 && i + b < frame.size(); b++) word |= static_cast<uint32_t>(frame[i + b]) << (8 * b);
    words_[w] = word;
    w = (w + 1) % end;
  }
  r_tail_ = w * 4;
  r_count_++;
  received_++;
  TraceFrame("receives", frame);
  // Flagged last, so the data, R_Tail and the count are in place when the interrupt line rises.
  Flag(kRfOk);
}

void EthMac::KickTransmit() {
  if (sending_ || (regs_[kGCfgH / 2] & kXrst) || !(regs_[kXCfg / 2] & kXCfgEn) || !phy_.CanPass()) return;
  const uint32_t tail = regs_[kXTail / 2];
  if (x_head_ == tail) return;
  const uint32_t start = TxStart(), end = kBufferSize;
  const uint32_t ring = end > start ? end - start : 0;
  // Stepping past the buffer's end returns to the delimiter, not to 0: with the reset delimiter,
  // 0x1FFC is followed by 0x1000.
  auto next = [&](uint32_t at) { return at + 4 >= end ? start : at + 4; };
  const uint32_t len = words_[x_head_ / 4] & 0xFFFFu;
  // The eight bytes are the length and status words around the data. A bad length hides where the
  // next record begins, so everything up to X_Tail is skipped.
  if (len == 0 || ring < 8 || len + 8 > ring) {
    log_.Report(AccessIssue::FirmwareError, "ETHERNET transmit record at " + Hex(x_head_) + " has length " +
                                                std::to_string(len) + "; the transmit ring was dropped");
    x_head_ = tail;
    Flag(kXfErr);
    return;
  }
  EthFrame frame;
  frame.reserve(std::max<size_t>(len, kMinFrame));
  uint32_t at = next(x_head_);
  for (uint32_t i = 0; i < len; i += 4) {
    const uint32_t word = words_[at / 4];
    for (uint32_t b = 0; b < 4 && i + b < len; b++) frame.push_back(static_cast<uint8_t>(word >> (8 * b)));
    at = next(at);
  }
  // A 60-byte record at 0x1000 has its status word at 0x1040, so the next one begins at 0x1044.
  const uint32_t after = next(at);  // past the status word
  if ((regs_[kXCfg / 2] & kXCfgPad) && frame.size() < kMinFrame) frame.resize(kMinFrame, 0);
  sending_ = true;
  TraceFrame("sends", frame);
  const uint64_t gen = tx_gen_;
  phy_.Send(std::move(frame), [this, gen, after] {
    if (gen != tx_gen_) return;
    sending_ = false;
    // X_Head moves only once the frame is out, so ETH_STAT does not report an empty ring while the
    // last frame is on the wire.
    x_head_ = after;
    Flag(kXfOk);
    KickTransmit();
  });
}

uint32_t EthMac::Buffer::Read(uint32_t offset, unsigned size) {
  const uint32_t word = mac_.words_[(offset % kBufferSize) / 4];
  const uint32_t shifted = word >> (8 * (offset & 3));
  // Full words are separate because shifting a 32-bit 1 by 32 is undefined. The lowest offset is
  // the lowest byte: in 0x44332211, offset 2 holds 0x33.
  return size == 4 ? shifted : shifted & ((1u << (8 * size)) - 1);
}

void EthMac::Buffer::Write(uint32_t offset, uint32_t value, unsigned size) {
  uint32_t& word = mac_.words_[(offset % kBufferSize) / 4];
  if (size == 4) {
    word = value;
    return;
  }
  const uint32_t shift = 8 * (offset & 3), mask = ((1u << (8 * size)) - 1) << shift;
  // Bits outside the mask keep their value: a 16-bit write at offset 2 changes only the upper
  // half.
  word = (word & ~mask) | ((value << shift) & mask);
}

}  // namespace board
