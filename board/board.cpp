#include "board.h"

namespace board {

namespace {
constexpr uint32_t GateBase(unsigned gate) { return 0x40000000u + gate * 0x8000u; }
// Clock gates (bits of PER_CLOCK) of the blocks, as the register map places them.
constexpr unsigned kGateEeprom = 3, kGateRstClk = 4, kGateIwdg = 13, kGateBkp = 27;
constexpr unsigned kPortGates[6] = {21, 22, 23, 24, 25, 29};
constexpr unsigned kTimerGates[4] = {14, 15, 16, 19};
constexpr int kTimerIrqs[4] = {14, 15, 16, 13};
constexpr uint32_t kBlockSize = 0x8000;
constexpr const char* kBkpFile = "backup-domain.txt";
}  // namespace

Board::Board(const FaultSet& faults) : faults_(faults) {
  bus_.SetGateSource([this] { return rst_clk_.PerClock(); });
  bus_.Map(0xE000E000u, 0x1000, nvic_);
  bus_.Map(GateBase(kGateRstClk), kBlockSize, rst_clk_);
  bus_.Map(GateBase(kGateEeprom), kBlockSize, flash_, kGateEeprom);
  bus_.Map(GateBase(kGateIwdg), kBlockSize, iwdg_, kGateIwdg);
  bus_.Map(GateBase(kGateBkp), kBlockSize, bkp_, kGateBkp);
  devices_ = {&nvic_, &rst_clk_, &flash_, &iwdg_, &bkp_};
  for (int i = 0; i < 6; i++) {
    ports_[i] = std::make_unique<Port>(static_cast<char>('A' + i), log_);
    bus_.Map(GateBase(kPortGates[i]), kBlockSize, *ports_[i], static_cast<int>(kPortGates[i]));
    devices_.push_back(ports_[i].get());
  }
  for (int i = 0; i < 4; i++) {
    timers_[i] = std::make_unique<Timer>(i + 1, clock_, [this, i] { return rst_clk_.TimerClockHz(i + 1); }, log_);
    bus_.Map(GateBase(kTimerGates[i]), kBlockSize, *timers_[i], static_cast<int>(kTimerGates[i]));
    const int irq = kTimerIrqs[i];
    timers_[i]->Irq().Connect([this, irq](bool level) { nvic_.SetLine(irq, level); });
    devices_.push_back(timers_[i].get());
  }
  // Capture inputs: the PS/2 clock (PE5) on TIMER1 channel 3, encoder phase A (PA10) on TIMER4 channel 3.
  GetPort('E').OnChange(5, [this](bool level) { GetTimer(1).SetChannelInput(2, level); });
  GetPort('A').OnChange(10, [this](bool level) { GetTimer(4).SetChannelInput(2, level); });

  nvic_.OnResetRequest([this] { ChipReset("software"); });
  rst_clk_.OnClockChange([this] { ClockChanged(); });
  ClockChanged();
}

void Board::ClockChanged() {
  cycle_ticks_ = PeriodOf(rst_clk_.HclkHz());
  if (cycle_ticks_ == 0) cycle_ticks_ = 1;
  flash_.ClockChanged();
  for (auto& t : timers_)
    if (t) t->ClockChanged();
}

void Board::ChipReset(const std::string& cause) {
  resets_.push_back({clock_.Now(), cause});
  for (Device* d : devices_) d->Reset();
  ClockChanged();
  for (auto& cb : reset_listeners_) cb();
}

void Board::PowerCycle(SimTime off) {
  bkp_.PowerOff(off);
  ChipReset("power-on");
}

bool Board::LoadState(const StateDir& dir, std::string& error) {
  std::string read_error;
  const auto text = dir.Read(kBkpFile, read_error);
  if (!read_error.empty()) {
    error = read_error;
    return false;
  }
  if (text && !bkp_.Load(*text, read_error)) {
    error = (dir.Path() / kBkpFile).string() + ": " + read_error +
            "; fix or delete the file to start with an empty backup domain";
    return false;
  }
  return true;
}

bool Board::SaveState(const StateDir& dir, std::string& error) { return dir.Write(kBkpFile, bkp_.Save(), error); }

}  // namespace board
