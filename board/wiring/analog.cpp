// Analog loop: ADC (gate 17, IRQ 17) and DAC (gate 18). ADC channel 3 takes
// the DAC0 output through the analog loop-back plug, or a level from outside.
#include "models/adc.h"
#include "models/analog_loop.h"
#include "models/dac.h"
#include "wiring.h"

namespace board {

namespace {
constexpr unsigned kAdcGate = 17, kDacGate = 18;
constexpr int kAdcIrq = 17;
constexpr int kLoopChannel = 3;
}  // namespace

void WireAnalog(Board& b, const BoardConfig& config) {
  RstClk& rst = b.GetRstClk();
  Dac& dac = b.Make<Dac>([&rst] { return ((rst.PerClock() >> kDacGate) & 1u) != 0; }, b.Log());
  AnalogLoop& loop = b.Make<AnalogLoop>(dac);
  if (config.analog_in_mv) loop.SetInputMillivolts(*config.analog_in_mv);
  Adc::Wiring wiring{[&rst] { return rst.AdcClockHz(); }, [&rst] { return rst.HclkHz(); },
                     [&loop](int channel) { return channel == kLoopChannel ? loop.Channel3Code() : 0u; }};
  Adc& adc = b.Make<Adc>(b.GetClock(), std::move(wiring), b.Log());
  b.Map(GateBase(kAdcGate), kBlockSize, adc, GatedWords(kAdcGate));
  b.Map(GateBase(kDacGate), kBlockSize, dac, GatedWords(kDacGate));
  b.ConnectIrq(adc.Irq(), kAdcIrq);
}

}  // namespace board
