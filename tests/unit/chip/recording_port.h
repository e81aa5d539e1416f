// A register file for library tests: every write is logged in order and
// stored; reads answer the stored value (0 when never set). Registers a
// test holds keep their value whatever is written, like status registers.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "chip_host.h"

void chip_HostBind(ChipHostPort*);

namespace chiptest {

struct Access {
  uint32_t addr;
  uint32_t value;
  unsigned size;
};

class RecordingPort : public ChipHostPort {
 public:
  RecordingPort() { chip_HostBind(this); }
  ~RecordingPort() { chip_HostBind(nullptr); }
  RecordingPort(const RecordingPort&) = delete;
  RecordingPort& operator=(const RecordingPort&) = delete;

  void Preset(uint32_t addr, uint32_t value) { regs_[addr] = value; }
  void Hold(uint32_t addr, uint32_t value) {
    regs_[addr] = value;
    held_[addr] = true;
  }
  uint32_t Value(uint32_t addr) const {
    auto it = regs_.find(addr);
    return it == regs_.end() ? 0u : it->second;
  }
  const std::vector<Access>& Writes() const { return writes_; }
  // Writes that fall into [base, base + size).
  std::vector<Access> WritesIn(uint32_t base, uint32_t size) const {
    std::vector<Access> r;
    for (const Access& a : writes_)
      if (a.addr >= base && a.addr - base < size) r.push_back(a);
    return r;
  }
  std::vector<uint32_t> ValuesWrittenTo(uint32_t addr) const {
    std::vector<uint32_t> r;
    for (const Access& a : writes_)
      if (a.addr == addr) r.push_back(a.value);
    return r;
  }
  // Position of the first write to addr in the log, -1 if none.
  int FirstWrite(uint32_t addr) const {
    for (size_t i = 0; i < writes_.size(); i++)
      if (writes_[i].addr == addr) return static_cast<int>(i);
    return -1;
  }
  void ClearLog() { writes_.clear(); }

  uint32_t Read(uint32_t addr, unsigned) override { return Value(addr); }
  void Write(uint32_t addr, uint32_t value, unsigned size) override {
    writes_.push_back({addr, value, size});
    if (!held_[addr]) regs_[addr] = value;
  }
  void TickRead(const volatile uint32_t*) override {}
  void Nop() override {}
  void SetPrimask(bool masked) override { primask_ = masked; }
  bool Primask() const override { return primask_; }
  void WaitForInterrupt() override {}

 private:
  std::map<uint32_t, uint32_t> regs_;
  std::map<uint32_t, bool> held_;
  std::vector<Access> writes_;
  bool primask_ = false;
};

// Physical addresses of the blocks, written out so that the tests check the map too.
constexpr uint32_t kRstClk = 0x40020000;
constexpr uint32_t kClockStatus = kRstClk + 0x00;
constexpr uint32_t kPllControl = kRstClk + 0x04;
constexpr uint32_t kCpuClock = kRstClk + 0x0C;
constexpr uint32_t kUartClock = kRstClk + 0x28;
constexpr uint32_t kSspClock = kRstClk + 0x2C;
constexpr uint32_t kEthClock = kRstClk + 0x30;
constexpr uint32_t kUart1 = 0x40030000;
constexpr uint32_t kUart2 = 0x40038000;
constexpr uint32_t kSsp1 = 0x40040000;
constexpr uint32_t kSsp2 = 0x400A0000;
constexpr uint32_t kAdc = 0x40088000;
constexpr uint32_t kDac = 0x40090000;
constexpr uint32_t kArincR = 0x400D0000;
constexpr uint32_t kArincT = 0x400E0000;
constexpr uint32_t kEbc = 0x400F0000;
constexpr uint32_t kEth = 0x30000000;
constexpr uint32_t kEthBuf = 0x38000000;
constexpr uint32_t kBlockSize = 0x8000;

}  // namespace chiptest
