// The chip's own blocks: NVIC, clock controller, program-memory controller,
// watchdog, backup domain, ports A-F and timers 1-4, with the capture inputs
// the board routes to the timers.
#include "wiring.h"

namespace board {

namespace {
constexpr unsigned kGateEeprom = 3, kGateRstClk = 4, kGateIwdg = 13, kGateBkp = 27;

struct PortBlock {
  char letter;
  unsigned gate;
};
constexpr PortBlock kPorts[] = {{'A', 21}, {'B', 22}, {'C', 23}, {'D', 24}, {'E', 25}, {'F', 29}};

struct TimerBlock {
  int number;
  unsigned gate;
  int irq;
};
constexpr TimerBlock kTimers[] = {{1, 14, 14}, {2, 15, 15}, {3, 16, 16}, {4, 19, 13}};

// Pins the board routes to timer capture channels: the PS/2 clock to TIMER1
// channel 3, encoder phase A to TIMER4 channel 3.
struct CaptureWire {
  char port;
  int pin;
  int timer;
  int channel;  // 0-3
};
constexpr CaptureWire kCaptures[] = {{'E', 5, 1, 2}, {'A', 10, 4, 2}};
}  // namespace

void WireCoreBlocks(Board& b, const BoardConfig&) {
  b.Map(0xE000E000u, 0x1000, b.GetNvic(), MapPolicy{kW32, {}, {}});
  RstClk& rst = b.Make<RstClk>(b.GetClock(), b.Faults(), b.Log());
  b.Map(GateBase(kGateRstClk), kBlockSize, rst, MapPolicy{kW32, {}, {}});
  b.Map(GateBase(kGateEeprom), kBlockSize, b.Make<FlashCtrl>(b.Log(), [&rst] { return rst.HclkHz(); }),
        GatedWords(kGateEeprom));
  b.Map(GateBase(kGateIwdg), kBlockSize, b.Make<Iwdg>(b.GetClock(), b.Log(), [&b] { b.ChipReset("watchdog"); }),
        GatedWords(kGateIwdg));
  b.Map(GateBase(kGateBkp), kBlockSize, b.Make<Bkp>(b.GetClock(), b.Faults(), b.Log()), GatedWords(kGateBkp));
  for (const PortBlock& p : kPorts) b.Map(GateBase(p.gate), kBlockSize, b.Make<Port>(p.letter, b.Log()), GatedWords(p.gate));
  for (const TimerBlock& t : kTimers) {
    Timer& timer = b.Make<Timer>(t.number, b.GetClock(), [&rst, n = t.number] { return rst.TimerClockHz(n); }, b.Log());
    b.Map(GateBase(t.gate), kBlockSize, timer, GatedWords(t.gate));
    b.ConnectIrq(timer.Irq(), t.irq);
  }
  for (const CaptureWire& c : kCaptures)
    b.GetPort(c.port).OnChange(c.pin, [&timer = b.GetTimer(c.timer), ch = c.channel](bool level) {
      timer.SetChannelInput(ch, level);
    });
}

}  // namespace board
