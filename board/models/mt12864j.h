// MT-12864J graphic LCD: two controllers of 64 x 64 pixels side by side, each
// with its own chip select, on one 8-bit bus that they take on the falling
// edge of E; RES low resets them; the backlight follows its pin. Given the
// board's clock, it checks each transaction against the controller's data
// sheet (E high and low at least 450 ns, E cycle 1000 ns, address set-up
// 140 ns before E rises, data set-up 200 ns before E falls; RES low at least
// 1 us and no transaction in the 10 us after it rises) and reports the first
// breach of each rule as a firmware error.
// Not modelled: reads (R/W high is counted, nothing is driven), busy time (a
// driver that waits instead of polling the flag is never too early), data
// hold time, random RAM at power-on.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/access_log.h"
#include "core/clock.h"
#include "core/trace.h"
#include "core/part.h"

namespace board {

class Mt12864j : public Part {
 public:
  static constexpr int kWidth = 128, kHeight = 64, kPages = 8, kHalfWidth = 64;

  // The part's input lines, as the board wires them to port pins.
  enum class Line { kD0, kD1, kD2, kD3, kD4, kD5, kD6, kD7, kRw, kRes, kE, kA0, kCs0, kCs1, kBacklight };
  static constexpr Line DataLine(int bit) { return static_cast<Line>(static_cast<int>(Line::kD0) + bit); }

  // One byte taken from the bus by one or both halves.
  struct Transaction {
    uint8_t halves;  // bit 0: columns 0-63, bit 1: columns 64-127
    bool data;       // A0 high: display data; low: a command
    uint8_t byte;
    bool operator==(const Transaction&) const = default;
  };
  struct Counts {
    uint64_t commands = 0;
    uint64_t data = 0;
    uint64_t reads = 0;       // strobes with R/W high
    uint64_t unselected = 0;  // strobes with neither chip select high
    uint64_t in_reset = 0;    // strobes while RES is low
    uint64_t unknown = 0;     // command bytes no controller understands
    uint64_t too_fast = 0;    // transactions breaching the data sheet's timing
    uint64_t Transactions() const { return commands + data; }
  };

  // Data-sheet timing, in ns.
  static constexpr unsigned kEHighNs = 450, kELowNs = 450, kECycleNs = 1000, kAddressSetupNs = 140;
  static constexpr unsigned kDataSetupNs = 200, kResetLowNs = 1000, kResetRecoveryNs = 10000;

  // Without a clock the part takes any timing (tests of the command protocol).
  Mt12864j();
  Mt12864j(const Clock& clock, AccessLog& log);
  std::string PartName() const override { return "MT-12864J LCD"; }
  void Set(Line line, bool level);
  // Power comes back: display memory and registers start over.
  void PowerOn() override;

  // What the screen shows: true for a dark pixel. x 0-127 left to right, y 0-63 top down.
  bool Pixel(int x, int y) const;
  // Eight shown pixels of one page-high column as a display byte, bit 0 on top.
  uint8_t ShownColumn(int page, int x) const;
  bool Backlight() const { return Level(Line::kBacklight); }
  // Registers and memory of a half (0: columns 0-63, 1: columns 64-127).
  bool DisplayOn(int half) const { return halves_[half].on; }
  int StartLine(int half) const { return halves_[half].start_line; }
  int PageRegister(int half) const { return halves_[half].page; }
  int ColumnRegister(int half) const { return halves_[half].column; }
  uint8_t Memory(int half, int page, int column) const { return halves_[half].ram[page][column]; }

  const Counts& GetCounts() const { return counts_; }
  // The first timing breach seen, empty when none.
  const std::string& FirstTooFast() const { return first_too_fast_; }
  void ClearCounts() { counts_ = {}; }
  // Keeps every transaction while on (starting afresh), for tests of what a driver sends.
  void Record(bool on) {
    if (on && !recording_) recorded_.clear();
    recording_ = on;
  }
  const std::vector<Transaction>& Recorded() const { return recorded_; }
  // Grows at every change of what the screen shows or of the backlight.
  uint64_t Changes() const { return changes_; }
  // Called after each such change.
  void OnChange(std::function<void()> cb) { listeners_.push_back(std::move(cb)); }

  // `lcd` traces: each command and data byte per controller half.
  void SetTracer(Tracer& trace) { trace_ = &trace; }

 private:
  void TraceWrite(uint8_t halves, bool data, uint8_t byte);
  Tracer* trace_ = nullptr;
  struct Half {
    std::array<std::array<uint8_t, kHalfWidth>, kPages> ram{};
    bool on = false;
    int start_line = 0;
    int page = 0;
    int column = 0;
  };
  bool Level(Line line) const { return (lines_ >> static_cast<int>(line)) & 1u; }
  void ResetRegisters();
  void Strobe();
  void Command(Half& half, uint8_t byte);
  void Changed();
  // Timing of the line changes; false when a transaction breached it.
  enum Rule { kRuleEHigh, kRuleELow, kRuleCycle, kRuleAddress, kRuleData, kRuleResetLow, kRuleRecovery, kRules };
  void Timing(Line line, bool level);
  bool Check(Rule rule, SimTime since, unsigned needed_ns, const char* event, const char* after);
  SimTime Now() const { return clock_ ? clock_->Now() : 0; }

  uint32_t lines_ = 0;
  std::array<Half, 2> halves_{};
  Counts counts_;
  bool recording_ = false;
  std::vector<Transaction> recorded_;
  uint64_t changes_ = 0;
  const Clock* clock_ = nullptr;
  AccessLog* log_ = nullptr;
  // When each line group last changed (ticks).
  SimTime e_rise_ = 0, e_fall_ = 0, last_strobe_ = 0, address_change_ = 0, data_change_ = 0;
  SimTime res_fall_ = 0, res_rise_ = 0;
  bool strobed_ = false, breach_ = false, res_fell_ = false;
  unsigned reported_ = 0;  // rules already reported, one bit each
  std::string first_too_fast_;
  std::vector<std::function<void()>> listeners_;
};

}  // namespace board
