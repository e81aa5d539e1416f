/*
 * Runs the command protocol shared by SPI memories, with a SpiMemorySpec supplying the differences
 * between parts. Select opens a frame, Transfer takes the first byte as the command and interprets
 * later ones by their index, and deselecting calls EndFrame, which completes page writes and sleep
 * changes. Commands not handled here go to the derived class through Extra and ExtraEnd. The
 * write-enable latch and the busy time in the status guard changes to the contents.
 */
#include "models/spi_memory.h"

namespace board {

namespace {
constexpr uint8_t kWren = 0x06, kWrdi = 0x04, kRdsr = 0x05, kWrsr = 0x01, kRead = 0x03, kFastRead = 0x0B,
                  kWrite = 0x02, kSleep = 0xB9, kWake = 0xAB;
}  // namespace

SpiMemory::SpiMemory(Clock& clock, const SpiMemorySpec& spec)
    : clock_(clock), spec_(spec), mem_(spec.size, spec.blank) {}

void SpiMemory::PowerOff(SimTime) {
  ClearWel();
  asleep_ = false;
  busy_until_ = 0;
  selected_ = false;
}

std::string SpiMemory::FreshState() const {
  return std::string("a blank ") + spec_.part + (spec_.blank == 0xFF ? " (all bytes 0xFF)" : " (all bytes 0x00)");
}

// WIP is worked out from the clock on each read and not stored in status_.
uint8_t SpiMemory::Status() const { return static_cast<uint8_t>(status_ | (Busy() ? kWip : 0)); }

bool SpiMemory::Protected(uint32_t address) const {
  // Protection covers the top of the memory. With three bits, each step doubles the region: in 8
  // MiB, a value of 1 protects 128 KiB and 7 protects everything.
  const unsigned bp = (status_ >> 2) & (spec_.protect_bits == 3 ? 7u : 3u);
  if (bp == 0) return false;
  uint32_t region;
  if (spec_.protect_bits == 3)
    region = spec_.size >> (7 - bp);
  else
    region = bp == 1 ? spec_.size / 4 : bp == 2 ? spec_.size / 2 : spec_.size;
  return (address % spec_.size) >= spec_.size - region;
}

void SpiMemory::Select(bool selected) {
  // A repeated level must not reset a frame under way or end one twice.
  if (selected == selected_) return;
  selected_ = selected;
  if (selected) {
    index_ = 0;
    ignored_ = false;
    address_ = 0;
    latched_.clear();
  } else {
    EndFrame();
  }
}

uint8_t SpiMemory::Transfer(uint8_t mosi, unsigned mode) {
  if (!selected_) return 0xFF;
  if (mode == 1 || mode == 2) {  // the chip samples on the other edge: garbage
    ignored_ = true;
    return 0xFF;
  }
  const int i = index_++;
  if (i == 0) {
    command_ = mosi;
    // While asleep only the wake command is heard, and while busy only the status read; otherwise
    // the whole frame is ignored until deselect.
    if ((asleep_ && mosi != kWake) || (Busy() && mosi != kRdsr)) {
      ignored_ = true;
      return 0xFF;
    }
    switch (mosi) {
      case kWren: status_ |= kWel; return 0xFF;
      case kWrdi: ClearWel(); return 0xFF;
      case kRdsr:
      case kWrsr:
      case kRead:
      case kWrite: return 0xFF;
      case kFastRead:
        if (spec_.fast_read) return 0xFF;
        break;
      case kSleep:
      case kWake:
        if (spec_.sleep) return 0xFF;
        break;
      default: break;
    }
    return Extra(command_, 0, mosi);
  }
  if (ignored_) return 0xFF;
  const int abytes = spec_.address_bytes;
  switch (command_) {
    // Fetched anew for each byte, so a master can poll for the end of a write within one frame.
    case kRdsr: return Status();
    case kWrsr:
      if (i == 1 && WriteEnabled()) {
        // Only the protection bits and bit 7 can be written; WEL and WIP keep their own rules.
        const uint8_t writable = static_cast<uint8_t>(0x80 | (spec_.protect_bits == 3 ? 0x1C : 0x0C));
        status_ = static_cast<uint8_t>((status_ & ~writable) | (mosi & writable));
        if (spec_.write_clears_wel) ClearWel();
        if (spec_.write_time) StartBusy(spec_.write_time);
      }
      return 0xFF;
    case kRead:
    case kFastRead: {
      if (command_ == kFastRead && !spec_.fast_read) break;
      if (i <= abytes) {
        address_ = address_ << 8 | mosi;
        return 0xFF;
      }
      if (command_ == kFastRead && i == abytes + 1) return 0xFF;  // dummy byte
      const uint8_t v = mem_[address_ % spec_.size];
      address_++;
      return v;
    }
    case kWrite: {
      if (i <= abytes) {
        address_ = address_ << 8 | mosi;
        return 0xFF;
      }
      // Within a page the address wraps: starting at 0x1FE with 256-byte pages, data byte n = 3
      // goes to 0x101. The masks need a power-of-two page size.
      const uint32_t n = static_cast<uint32_t>(i - abytes - 1);
      uint32_t at;
      if (spec_.page)
        at = (address_ & ~(spec_.page - 1)) | ((address_ + n) & (spec_.page - 1));
      else
        at = address_ + n;
      at %= spec_.size;
      if (!WriteEnabled() || Protected(at)) return 0xFF;
      if (spec_.program_at_deselect)
        latched_.emplace_back(at, mosi);
      else
        mem_[at] = mosi;
      return 0xFF;
    }
    default: break;
  }
  if (command_ == kSleep || command_ == kWake) return 0xFF;
  return Extra(command_, i, mosi);
}

void SpiMemory::EndFrame() {
  if (ignored_ || index_ == 0) return;
  switch (command_) {
    case kWren:
    case kWrdi:
    case kRdsr:
    case kWrsr:
    case kRead:
      return;
    case kFastRead:
      if (spec_.fast_read) return;
      break;
    case kWrite: {
      // The index counts the command and address bytes, so this asks for at least one data byte.
      // Where programming only clears bits, 0x3C written over 0xF0 leaves 0x30.
      const bool wrote = index_ > spec_.address_bytes + 1 && WriteEnabled();
      if (!wrote) return;
      // A later byte for the same cell (a page write that wrapped) wins.
      for (const auto& [at, v] : latched_) mem_[at] = spec_.program_clears_bits ? (mem_[at] & v) : v;
      latched_.clear();
      if (spec_.write_time) StartBusy(spec_.write_time);
      if (spec_.write_clears_wel) ClearWel();
      return;
    }
    case kSleep:
      if (spec_.sleep) asleep_ = true;
      if (spec_.sleep) return;
      break;
    case kWake:
      if (spec_.sleep) asleep_ = false;
      if (spec_.sleep) return;
      break;
    default: break;
  }
  ExtraEnd(command_, index_);
}

std::string SpiMemory::StateFileName() const { return std::string(spec_.name) + ".bin"; }

// The layout is contents, extra state, then one status byte; LoadState relies on this order. WEL
// is left out, as it does not outlive power.
std::string SpiMemory::SaveState() const {
  std::string out(mem_.begin(), mem_.end());
  const std::vector<uint8_t> extra = ExtraState();
  out.append(extra.begin(), extra.end());
  out.push_back(static_cast<char>(status_ & ~kWel));
  return out;
}

bool SpiMemory::LoadState(const std::string& bytes, std::string& error) {
  const size_t want = spec_.size + ExtraStateSize() + 1;
  if (bytes.size() != want) {
    error = "holds " + std::to_string(bytes.size()) + " bytes; a " + spec_.part + " state file holds " +
            std::to_string(want);
    return false;
  }
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  // The extra state is checked before contents and status are replaced, so a refusal leaves those
  // two as they were.
  if (!LoadExtraState(p + spec_.size, ExtraStateSize())) {
    error = "damaged identification data";
    return false;
  }
  mem_.assign(p, p + spec_.size);
  status_ = static_cast<uint8_t>(p[want - 1] & ~(kWel | kWip));
  return true;
}

}  // namespace board
