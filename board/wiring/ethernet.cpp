// Ethernet: the controller's 16-bit registers at 0x30000000 (ETH_G_CFGl/h
// also as one 32-bit word) and its packet buffer at 0x38000000 (32-bit
// words only), both clocked by ETH_CLOCK's ETH_CLK_EN; IRQ 18. The PHY's
// clock is PHY_CLK_EN from the 25 MHz oscillator (HSE2).
#include "models/eth_mac.h"
#include "wiring.h"

namespace board {

namespace {
constexpr uint32_t kRegsBase = 0x30000000u, kRegsSize = 0x38;
constexpr uint32_t kBufferBase = 0x38000000u;
constexpr uint32_t kGCfgOffset = 0x1C;
constexpr unsigned kEthClkEn = 24, kPhyClkEn = 27;
constexpr int kIrq = 18;
}  // namespace

void WireEthernet(Board& b, const BoardConfig&) {
  RstClk& rst = b.GetRstClk();
  EthPhy& phy = b.Make<EthPhy>(b.GetClock(), b.Faults(),
                               [&rst] { return (rst.EthClock() & (1u << kPhyClkEn)) && rst.Hse2Running(); });
  EthMac& mac = b.Make<EthMac>(phy, b.Log());
  mac.SetTracer(b.Trace());
  const RegionEnable clocked = Enable::ClockBit(rst.EthClockRegister(), "ETH_CLOCK", kEthClkEn);
  b.Map(kRegsBase, kRegsSize, mac, MapPolicy{kW16, {{kGCfgOffset, 4, kW32 | kW16}}, clocked});
  b.Map(kBufferBase, EthMac::kBufferSize, mac.PacketBuffer(), MapPolicy{kW32, {}, clocked});
  b.ConnectIrq(mac.Irq(), kIrq);
}

}  // namespace board
