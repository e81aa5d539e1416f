// ARINC 429: the transmitter (gate 28, interrupts 21-24 for channels 1-4)
// and the receiver (gate 26, interrupt 10). The board brings out
// transmitter channels 3 and 4 on PF7/PF8 and PF9/PF10 (the pins'
// override function) and receiver channels 3 and 4 on PB4/PB5 and PB6/PB7
// (alternate function), each pair of lines on a connector with its
// loop-back plug ("arinc3", "arinc4").
#include "models/arinc429_line.h"
#include "models/arinc429_rx.h"
#include "models/arinc429_tx.h"
#include "wiring.h"

namespace board {

namespace {
constexpr unsigned kGateRx = 26, kGateTx = 28;
constexpr int kIrqRx = 10, kIrqTx1 = 21;
constexpr uint32_t kAlternate = 2, kOverride = 3;

struct ArincChannelWire {
  const char* connector;
  int channel;         // as the chip numbers it, 1-4
  char tx_port;        // its transmit line pair
  int tx_a, tx_b;
  char rx_port;        // its receive line pair
  int rx_a, rx_b;
};
constexpr ArincChannelWire kArincChannels[] = {
    {"arinc3", 3, 'F', 7, 8, 'B', 4, 5},
    {"arinc4", 4, 'F', 9, 10, 'B', 6, 7},
};

std::function<bool()> PinsIn(Port& port, int a, int b, uint32_t func) {
  return [&port, a, b, func] { return port.Func(a) == func && port.Func(b) == func; };
}
}  // namespace

void WireArinc(Board& b, const BoardConfig&) {
  RstClk& rst = b.GetRstClk();
  auto hclk = [&rst] { return rst.HclkHz(); };
  Arinc429Tx& tx = b.Make<Arinc429Tx>(b.GetClock(), b.Log(), hclk);
  b.Map(GateBase(kGateTx), kBlockSize, tx, GatedWords(kGateTx));
  for (int n = 1; n <= Arinc429Tx::kChannels; n++) b.ConnectIrq(tx.Irq(n), kIrqTx1 + n - 1);
  Arinc429Rx& rx = b.Make<Arinc429Rx>(b.Log(), hclk);
  b.Map(GateBase(kGateRx), kBlockSize, rx, GatedWords(kGateRx));
  b.ConnectIrq(rx.Irq(), kIrqRx);
  tx.OnWord([&rx](int n, const Arinc429Word& w) { rx.InternalWord(n, w); });
  for (const ArincChannelWire& c : kArincChannels) {
    Arinc429Connector& conn = b.Make<Arinc429Connector>(c.connector, b.GetClock());
    tx.SetOutput(c.channel, PinsIn(b.GetPort(c.tx_port), c.tx_a, c.tx_b, kOverride),
                 [&conn](const Arinc429Word& w) { conn.Transmitted(w); });
    rx.SetRouted(c.channel, PinsIn(b.GetPort(c.rx_port), c.rx_a, c.rx_b, kAlternate));
    conn.ConnectReceiver([&rx, n = c.channel](const Arinc429Word& w) { rx.LineWord(n, w); });
  }
}

}  // namespace board
