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
constexpr unsigned kUartGates[2] = {6, 7};
constexpr int kUartIrqs[2] = {6, 7};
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

  // Input devices and indicators: five buttons on PD2-PD6, the encoder on
  // PA10/PA12, the PS/2 socket on PE5/PE8 with its pull-up resistors (a
  // keyboard in it unless told otherwise), eight LEDs, the buzzer on PB2.
  GetPort('E').Drive(Ps2Device::kClockPin, true);
  GetPort('E').Drive(Ps2Device::kDataPin, true);
  buttons_ = std::make_unique<Buttons>(clock_, GetPort('D'));
  encoder_ = std::make_unique<RotaryEncoder>(clock_, GetPort('A'));
  keyboard_ = std::make_unique<Ps2Keyboard>(clock_, GetPort('E'));
  mouse_ = std::make_unique<Ps2Mouse>(clock_, GetPort('E'), faults_);
  leds_ = std::make_unique<Leds>(clock_, [this](char p) -> Port& { return GetPort(p); });
  buzzer_ = std::make_unique<Buzzer>(clock_, GetPort('B'));
  PlugPs2(Ps2Plug::kKeyboard);

  // MT-12864J LCD: D0-D7 on PB8-PB15, R/W PB1, RES PB3, E PF13, backlight PF14,
  // A0 PF15, chip selects PD8 (columns 0-63) and PD11 (columns 64-127).
  {
    using L = Mt12864j::Line;
    struct LcdWire {
      char port;
      int pin;
      L line;
    };
    std::vector<LcdWire> wires = {{'B', 1, L::kRw},         {'B', 3, L::kRes}, {'F', 13, L::kE},
                                  {'F', 14, L::kBacklight}, {'F', 15, L::kA0}, {'D', 8, L::kCs0},
                                  {'D', 11, L::kCs1}};
    for (int bit = 0; bit < 8; bit++) wires.push_back({'B', 8 + bit, Mt12864j::DataLine(bit)});
    for (const LcdWire& w : wires) {
      Port& port = GetPort(w.port);
      port.OnChange(w.pin, [this, line = w.line](bool level) { lcd_.Set(line, level); });
      lcd_.Set(w.line, port.Level(w.pin));
    }
  }

  // Serial lines. UART1 (gate 6, IRQ 6) reaches its line through PC3 (TX) and
  // PC4 (RX) in their main function; a PC's serial port is at the far end.
  // UART2 (gate 7, IRQ 7) has no pins modelled and nothing at the far end.
  for (int i = 0; i < 2; i++) {
    Uart::Wiring wiring{uart_wires_[2 * i], uart_wires_[2 * i + 1]};
    if (i == 0) {
      wiring.tx_routed = [this] { return GetPort('C').Func(3) == 1; };
      wiring.rx_routed = [this] { return GetPort('C').Func(4) == 1; };
    }
    uarts_[i] = std::make_unique<Uart>(i + 1, clock_, [this, i] { return rst_clk_.UartClockHz(i + 1); }, wiring, log_);
    bus_.Map(GateBase(kUartGates[i]), kBlockSize, *uarts_[i], static_cast<int>(kUartGates[i]));
    const int irq = kUartIrqs[i];
    uarts_[i]->Irq().Connect([this, irq](bool level) { nvic_.SetLine(irq, level); });
    devices_.push_back(uarts_[i].get());
  }
  uart1_peer_ = std::make_unique<SerialPeer>(clock_, uart_wires_[1], uart_wires_[0]);
  // RS485: PC10 driver enable, PC13 transmit, PC14 receive. CAN: PC12 transmit, PC11 receive.
  rs485_ = std::make_unique<LineTransceiver>("rs485", GetPort('C'), 13, 14, 10);
  can_ = std::make_unique<LineTransceiver>("can", GetPort('C'), 12, 11);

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
  for (auto& u : uarts_)
    if (u) u->ClockChanged();
}

void Board::ChipReset(const std::string& cause) {
  resets_.push_back({clock_.Now(), cause});
  for (Device* d : devices_) d->Reset();
  ClockChanged();
  for (auto& cb : reset_listeners_) cb();
}

void Board::PowerCycle(SimTime off) {
  bkp_.PowerOff(off);
  keyboard_->PowerOn();
  mouse_->PowerOn();
  lcd_.PowerOn();
  ChipReset("power-on");
}

void Board::PlugPs2(Ps2Plug which) {
  ps2_plug_ = which;
  keyboard_->Plug(which == Ps2Plug::kKeyboard);
  mouse_->Plug(which == Ps2Plug::kMouse);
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
