// The evaluation board: the chip's blocks on one bus and clock, and the
// parts wired to its pins. Owns every model; engines run programs on it.
#pragma once
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/access_log.h"
#include "core/bus.h"
#include "core/clock.h"
#include "core/faults.h"
#include "core/nvic.h"
#include "core/state_dir.h"
#include "models/bkp.h"
#include "models/flash_ctrl.h"
#include "models/iwdg.h"
#include "models/port.h"
#include "models/rst_clk.h"
#include "models/timer.h"
// Input devices and indicators: buttons, encoder, PS/2 socket, LEDs, buzzer.
#include "models/buttons.h"
#include "models/buzzer.h"
#include "models/leds.h"
#include "models/ps2_keyboard.h"
#include "models/ps2_mouse.h"
#include "models/rotary_encoder.h"
// Serial lines: UARTs, the far end of UART1, RS485 and CAN transceivers.
#include "models/line_transceiver.h"
#include "models/serial_peer.h"
#include "models/uart.h"
// The MT-12864J LCD on port pins.
#include "models/mt12864j.h"

namespace board {

// What sits in the PS/2 socket.
enum class Ps2Plug { kKeyboard, kMouse, kNone };

struct ResetRecord {
  SimTime at;
  std::string cause;
};

class Board {
 public:
  explicit Board(const FaultSet& faults = {});
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  Clock& GetClock() { return clock_; }
  Bus& GetBus() { return bus_; }
  AccessLog& Log() { return log_; }
  Nvic& GetNvic() { return nvic_; }
  FaultSet& Faults() { return faults_; }
  RstClk& GetRstClk() { return rst_clk_; }
  Port& GetPort(char letter) { return *ports_.at(static_cast<size_t>(letter - 'A')); }
  Timer& GetTimer(int n) { return *timers_.at(static_cast<size_t>(n - 1)); }
  Iwdg& GetIwdg() { return iwdg_; }
  Bkp& GetBkp() { return bkp_; }
  // Input devices and indicators. Keyboard and mouse share the PS/2 socket
  // (PE5 clock, PE8 data); only the plugged one is on the lines.
  Buttons& GetButtons() { return *buttons_; }
  RotaryEncoder& GetEncoder() { return *encoder_; }
  Ps2Keyboard& GetKeyboard() { return *keyboard_; }
  Ps2Mouse& GetMouse() { return *mouse_; }
  Leds& GetLeds() { return *leds_; }
  Buzzer& GetBuzzer() { return *buzzer_; }
  void PlugPs2(Ps2Plug which);
  Ps2Plug Ps2Plugged() const { return ps2_plug_; }
  Mt12864j& GetLcd() { return lcd_; }
  // Serial lines.
  Uart& GetUart(int n) { return *uarts_.at(static_cast<size_t>(n - 1)); }
  SerialPeer& Uart1Peer() { return *uart1_peer_; }
  LineTransceiver& Rs485() { return *rs485_; }
  LineTransceiver& Can() { return *can_; }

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
  bool LoadState(const StateDir& dir, std::string& error);
  bool SaveState(const StateDir& dir, std::string& error);

 private:
  void ClockChanged();

  FaultSet faults_;
  AccessLog log_;
  Clock clock_;
  Bus bus_{log_};
  Nvic nvic_{log_};
  RstClk rst_clk_{clock_, faults_, log_};
  FlashCtrl flash_{log_, [this] { return rst_clk_.HclkHz(); }};
  std::array<std::unique_ptr<Port>, 6> ports_;
  std::array<std::unique_ptr<Timer>, 4> timers_;
  Iwdg iwdg_{clock_, log_, [this] { ChipReset("watchdog"); }};
  Bkp bkp_{clock_, faults_, log_};
  Mt12864j lcd_;
  // Serial lines: one wire each way per UART; UART1's far end is a peer.
  std::array<SerialWire, 4> uart_wires_;  // UART1 tx, rx, UART2 tx, rx
  std::array<std::unique_ptr<Uart>, 2> uarts_;
  std::unique_ptr<SerialPeer> uart1_peer_;
  std::unique_ptr<LineTransceiver> rs485_, can_;
  // Input devices and indicators, made once the ports exist.
  std::unique_ptr<Buttons> buttons_;
  std::unique_ptr<RotaryEncoder> encoder_;
  std::unique_ptr<Ps2Keyboard> keyboard_;
  std::unique_ptr<Ps2Mouse> mouse_;
  std::unique_ptr<Leds> leds_;
  std::unique_ptr<Buzzer> buzzer_;
  Ps2Plug ps2_plug_ = Ps2Plug::kNone;
  std::vector<Device*> devices_;
  SimTime cycle_ticks_ = 0;
  std::vector<ResetRecord> resets_;
  std::vector<std::function<void()>> reset_listeners_;
};

}  // namespace board
