// The evaluation board: the chip's blocks on one bus and clock, and the
// parts wired to its pins. The board owns every part; the subsystems' wiring
// (wiring/) makes them, maps their registers, connects their interrupt lines
// and pins. Engines run programs on it.
#pragma once
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "board_config.h"
#include "core/access_log.h"
#include "core/bus.h"
#include "core/clock.h"
#include "core/faults.h"
#include "core/irq_line.h"
#include "core/net.h"
#include "core/nvic.h"
#include "core/part.h"
#include "core/registry.h"
#include "core/state_dir.h"
#include "core/trace.h"
// The parts of the existing subsystems, for the getters below.
#include "models/bkp.h"
#include "models/buttons.h"
#include "models/buzzer.h"
#include "models/flash_ctrl.h"
#include "models/iwdg.h"
#include "models/leds.h"
#include "models/line_transceiver.h"
#include "models/mt12864j.h"
#include "models/port.h"
#include "models/ps2_keyboard.h"
#include "models/ps2_mouse.h"
#include "models/rotary_encoder.h"
#include "models/rst_clk.h"
#include "models/serial_peer.h"
#include "models/timer.h"
#include "models/uart.h"

namespace board {

struct ResetRecord {
  SimTime at;
  std::string cause;
};

class Board {
 public:
  explicit Board(const BoardConfig& config = {});
  explicit Board(const FaultSet& faults);
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;
  ~Board();

  Clock& GetClock() { return clock_; }
  Bus& GetBus() { return bus_; }
  AccessLog& Log() { return log_; }
  Nvic& GetNvic() { return nvic_; }
  // The event trace (--trace); parts get it from the wiring.
  Tracer& Trace() { return trace_; }
  FaultSet& Faults() { return faults_; }
  // Gives a fault (on) or takes it back (off) while the board runs; the parts are told.
  // Gives a fault or takes it back; every part hears of it (Part::FaultsChanged).
  void SetFault(Fault fault, bool on);
  const BoardConfig& Config() const { return config_; }
  PartRegistry& Parts() { return registry_; }

  // Makes a part, keeps it for the board's life and registers it.
  template <class T, class... A>
  T& Make(A&&... args) {
    auto owned = std::make_unique<T>(std::forward<A>(args)...);
    T& part = *owned;
    parts_.push_back(std::move(owned));
    registry_.Add(part);
    return part;
  }
  // The first part of type T; Get throws std::logic_error when there is none.
  template <class T>
  T* Find() {
    // Keyed by the type's identity, not its name (hashing a name costs a
    // string walk each call); a type seen under two identities is only looked up twice.
    auto [it, fresh] = by_type_.try_emplace(&typeid(T), nullptr);
    if (fresh || !it->second)
      for (Part* p : registry_.Parts())
        if (dynamic_cast<T*>(p)) {
          it->second = p;
          break;
        }
    return static_cast<T*>(it->second);
  }
  // The part of type T with this PartName ("PORTE", "TIMER3", "rs485").
  template <class T>
  T* Find(std::string_view part_name) {
    auto it = by_name_.find(std::string(part_name));
    if (it == by_name_.end()) {
      Part* found = nullptr;
      for (Part* p : registry_.Parts())
        if (dynamic_cast<T*>(p) && p->PartName() == part_name) {
          found = p;
          break;
        }
      if (!found) return nullptr;
      it = by_name_.emplace(std::string(part_name), found).first;
    }
    return dynamic_cast<T*>(it->second);
  }
  template <class T>
  T& Get() {
    if (T* p = Find<T>()) return *p;
    throw std::logic_error(std::string("the board has no part of type ") + typeid(T).name());
  }
  template <class T>
  T& Get(std::string_view part_name) {
    if (T* p = Find<T>(part_name)) return *p;
    throw std::logic_error("the board has no part " + std::string(part_name));
  }
  // Something that is not a part but that parts refer to (the wires of a serial line).
  template <class T, class... A>
  T& Keep(A&&... args) {
    auto owned = std::make_shared<T>(std::forward<A>(args)...);
    kept_.push_back(owned);
    return *owned;
  }

  // Nets by name; every net is a name for probes (expect-pin).
  Net& MakeNet(std::string name, bool pull_up);
  Net* FindNet(std::string_view name);
  const std::deque<Net>& Nets() const { return nets_; }
  // The level of a port pin ("PE6") or a net ("PS2_CLK"); nullopt for an unknown name.
  std::optional<bool> ProbeLevel(std::string_view name);
  // Calls `cb` with each change of that pin's or net's level (the logic
  // analyzer); false for an unknown name.
  bool WatchProbe(std::string_view name, std::function<void(bool)> cb);
  // The accepted probe names, for messages.
  std::string ProbeNames() const;

  // A region of the bus, an interrupt line into the NVIC.
  void Map(uint32_t base, uint32_t size, Device& device, MapPolicy policy = {}) {
    bus_.Map(base, size, device, std::move(policy));
  }
  void ConnectIrq(Line& line, int irq);
  // A pin of a port, for the parts' constructors: Pin('D', 2).
  PortPin Pin(char port, int pin) { return PortPin{&GetPort(port), pin}; }

  // Getters of the first subsystems' parts, as callers have used them.
  // New parts need none: Get<T>() or Find<T>(name).
  RstClk& GetRstClk() { return Get<RstClk>(); }
  Port& GetPort(char letter) { return Get<Port>(std::string("PORT") + letter); }
  Timer& GetTimer(int n) { return Get<Timer>("TIMER" + std::to_string(n)); }
  Iwdg& GetIwdg() { return Get<Iwdg>(); }
  Bkp& GetBkp() { return Get<Bkp>(); }
  Buttons& GetButtons() { return Get<Buttons>(); }
  RotaryEncoder& GetEncoder() { return Get<RotaryEncoder>(); }
  Ps2Keyboard& GetKeyboard() { return Get<Ps2Keyboard>(); }
  Ps2Mouse& GetMouse() { return Get<Ps2Mouse>(); }
  Leds& GetLeds() { return Get<Leds>(); }
  Buzzer& GetBuzzer() { return Get<Buzzer>(); }
  Mt12864j& GetLcd() { return Get<Mt12864j>(); }
  Uart& GetUart(int n) { return Get<Uart>("UART" + std::to_string(n)); }
  SerialPeer& Uart1Peer() { return Get<SerialPeer>(); }
  LineTransceiver& Rs485() { return Get<LineTransceiver>("rs485"); }
  LineTransceiver& Can() { return Get<LineTransceiver>("can"); }
  // Keyboard and mouse share the PS/2 socket; only the plugged one is on the lines.
  void PlugPs2(Ps2Plug which);
  Ps2Plug Ps2Plugged() const { return ps2_plug_; }

  // Master-clock ticks in one CPU cycle at the current HCLK.
  SimTime CycleTicks() const { return cycle_ticks_; }

  // Resets the chip: every block but the battery-backed domain starts over,
  // and the engine restarts the program from its reset vector.
  void ChipReset(const std::string& cause);
  // Power off for `off` (the battery keeps the backup domain), then on.
  void PowerCycle(SimTime off);
  void OnChipReset(std::function<void()> cb) { reset_listeners_.push_back(std::move(cb)); }
  const std::vector<ResetRecord>& Resets() const { return resets_; }

  // Non-volatile parts from and to the state folder.
  bool LoadState(const StateDir& dir, std::string& error) { return registry_.Load(dir, error); }
  bool SaveState(const StateDir& dir, std::string& error) { return registry_.Save(dir, error); }

 private:
  void ClockChanged();

  BoardConfig config_;
  FaultSet& faults_ = config_.faults;
  AccessLog log_;
  Clock clock_;
  Tracer trace_{clock_};
  Bus bus_{log_};
  Nvic nvic_{log_};
  PartRegistry registry_;
  // Declared before the parts: parts refer to nets and kept objects, never the other way round.
  std::deque<Net> nets_;
  // The port and pin a name such as "PE6" names, if any.
  std::optional<std::pair<Port*, int>> FindPin(std::string_view name);
  std::vector<std::shared_ptr<void>> kept_;
  std::vector<std::unique_ptr<Part>> parts_;
  std::unordered_map<const std::type_info*, Part*> by_type_;
  std::unordered_map<std::string, Part*> by_name_;
  RstClk* rst_clk_ = nullptr;
  Ps2Plug ps2_plug_ = Ps2Plug::kNone;
  SimTime cycle_ticks_ = 0;
  std::vector<ResetRecord> resets_;
  std::vector<std::function<void()>> reset_listeners_;
};

}  // namespace board
