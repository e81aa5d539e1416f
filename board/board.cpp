/*
 * Builds the board and carries out its resets, probes and fault changes. The constructor hands the
 * tracer to the log, bus and interrupt controller, lets each subsystem wire its parts, and only
 * then looks up the clock block that gates the bus and sets the cycle length. Probe names are
 * tried as nets first, then as port pins. Software resets and power cycles both end in ChipReset,
 * which records the cause, resets the parts, recomputes the cycle length and calls the listeners
 * last.
 */
#include "board.h"

#include <cctype>

#include "wiring/wiring.h"

namespace board {

namespace {
BoardConfig WithFaults(const FaultSet& faults) {
  BoardConfig c;
  c.faults = faults;
  return c;
}
}  // namespace

Board::Board(const FaultSet& faults) : Board(WithFaults(faults)) {}

// The board keeps its own copy of the configuration, and faults_ refers into that copy, so
// SetFault also changes what Config() reports.
Board::Board(const BoardConfig& config) : config_(config) {
  log_.SetTracer(trace_);
  bus_.SetTracer(trace_);
  nvic_.SetTracer(trace_);
  registry_.Add(nvic_);
  for (const Subsystem& s : Subsystems()) s.wire(*this, config_);
  // Must follow the wiring: Get throws std::logic_error while no RstClk is registered.
  rst_clk_ = &Get<RstClk>();
  bus_.SetGateSource(rst_clk_->PerClockRegister());
  nvic_.OnResetRequest([this] { ChipReset("software"); });
  rst_clk_->OnClockChange([this] { ClockChanged(); });
  ClockChanged();
}

Board::~Board() = default;

Net& Board::MakeNet(std::string name, bool pull_up) {
  if (FindNet(name)) throw std::logic_error("two nets named " + name);
  // A deque keeps references to earlier nets valid as it grows, which the parts holding them rely
  // on.
  return nets_.emplace_back(std::move(name), pull_up);
}

Net* Board::FindNet(std::string_view name) {
  for (Net& n : nets_)
    if (n.Name() == name) return &n;
  return nullptr;
}

std::optional<std::pair<Port*, int>> Board::FindPin(std::string_view name) {
  // A port pin: P, the port's letter, the pin number.
  if (name.size() < 3 || name.size() > 4 || name[0] != 'P') return std::nullopt;
  const char letter = name[1];
  int pin = 0;
  for (char c : name.substr(2)) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    pin = pin * 10 + (c - '0');
  }
  // A leading zero is refused, so each pin has one spelling: PE6 is found, PE06 is not.
  if (pin >= Port::kPins || (name.size() == 4 && name[2] == '0')) return std::nullopt;
  Port* port = Find<Port>(std::string("PORT") + letter);
  if (!port) return std::nullopt;
  return std::pair{port, pin};
}

std::optional<bool> Board::ProbeLevel(std::string_view name) {
  if (Net* n = FindNet(name)) return n->Level();
  const auto pin = FindPin(name);
  if (!pin) return std::nullopt;
  return pin->first->Level(pin->second);
}

bool Board::WatchProbe(std::string_view name, std::function<void(bool)> cb) {
  if (Net* n = FindNet(name)) {
    n->OnChange(std::move(cb));
    return true;
  }
  const auto pin = FindPin(name);
  if (!pin) return false;
  pin->first->OnChange(pin->second, std::move(cb));
  return true;
}

std::string Board::ProbeNames() const {
  std::string s = "a port pin PA0..PF15";
  if (!nets_.empty()) {
    s += " or a net:";
    for (const Net& n : nets_) s += " " + n.Name();
  }
  return s;
}

void Board::SetFault(Fault fault, bool on) {
  if (on)
    faults_.Add(fault);
  else
    faults_.Remove(fault);
  if (trace_.On(TraceKind::kFault))
    trace_.Emit("board", "fault " + std::string(FaultSet::Name(fault)) + (on ? " on" : " off"));
  registry_.FaultsChanged();
}

void Board::ConnectIrq(Line& line, int irq) {
  line.Connect([this, irq](bool level) { nvic_.SetLine(irq, level); });
}

void Board::ClockChanged() {
  cycle_ticks_ = PeriodOf(rst_clk_->HclkHz());
  // Keeps CycleTicks() at one tick or more, even if the period comes out as 0.
  if (cycle_ticks_ == 0) cycle_ticks_ = 1;
  registry_.ClockChanged();
}

void Board::ChipReset(const std::string& cause) {
  resets_.push_back({clock_.Now(), cause});
  registry_.ChipReset();
  ClockChanged();
  for (auto& cb : reset_listeners_) cb();
}

void Board::PowerCycle(SimTime off) {
  registry_.PowerCycle(off);
  ChipReset("power-on");
}

void Board::PlugPs2(Ps2Plug which) {
  ps2_plug_ = which;
  GetKeyboard().Plug(which == Ps2Plug::kKeyboard);
  GetMouse().Plug(which == Ps2Plug::kMouse);
}

}  // namespace board
