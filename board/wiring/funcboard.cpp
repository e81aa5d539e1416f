// The function board KVR-BRAVIK-FUNC, plugged for every program: the
// software I2C bus on PE3 (SCL) and PE4 (SDA) with the board's pull-ups and
// the DS1339, BMP085 and DS1621S on it; the SPI memories and the port
// expander on their outputs of the chip-select decoder. Decoder output 10
// (PRESSURE_CS) is the select of the pressure-sensor footprint, unfitted
// like the compass (5) and the X15/X16 connector outputs (14, 15): nothing
// answers there, and the I2C chips do not depend on it.
#include "models/analog_loop.h"
#include "models/bmp085.h"
#include "models/cs_decoder.h"
#include "models/current_sensor.h"
#include "models/ds1339.h"
#include "models/ds1621s.h"
#include "models/fram.h"
#include "models/i2c_bus.h"
#include "models/m95m02.h"
#include "models/mcp23s18.h"
#include "models/mram.h"
#include "models/serial_flash.h"
#include "wiring.h"

namespace board {

namespace {
enum class I2cLine { kScl, kSda };
constexpr PinWire<I2cLine> kI2cPins[] = {{'E', 3, I2cLine::kScl}, {'E', 4, I2cLine::kSda}};
constexpr const char* kI2cNetNames[] = {"I2C_SCL", "I2C_SDA"};
// Decoder outputs of the SPI parts (the chip-select macros' numbers).
constexpr int kEepromOutput = 6, kFramOutput = 7, kMramOutput = 9, kFlashOutput = 11, kExpanderOutput = 12;
}  // namespace

void WireFuncBoard(Board& b, const BoardConfig& config) {
  Net* nets[2] = {};
  for (const auto& w : kI2cPins) {
    const int i = static_cast<int>(w.line);
    nets[i] = &b.MakeNet(kI2cNetNames[i], /*pull_up=*/true);
    b.GetPort(w.port).Attach(w.pin, *nets[i]);
  }
  Net& scl = *nets[0];
  Net& sda = *nets[1];
  I2cBus& bus = b.Make<I2cBus>(b.GetClock(), b.Log());
  bus.SetTracer(b.Trace());
  const Net::DriverId chips = sda.AddDriver("I2C chips");
  bus.OnDriveSda([&sda, chips](bool low) { sda.Drive(chips, low); });
  scl.OnChange([&bus](bool level) { bus.SclChanged(level); });
  sda.OnChange([&bus](bool level) { bus.SdaChanged(level); });

  Ds1339& rtc = b.Make<Ds1339>(b.GetClock());
  Bmp085& baro = b.Make<Bmp085>(b.GetClock());
  Ds1621s& therm = b.Make<Ds1621s>(b.GetClock());
  baro.SetPressure(config.pressure_pa);
  baro.SetTemperature(config.temperature_c);
  therm.SetTemperature(config.temperature_c);
  bus.Attach(rtc);
  bus.Attach(baro);
  bus.Attach(therm);

  // The current sensor's output reaches ADC channel 3 in the function-board
  // configuration, unless the loop-back plug or an outside level is there.
  CurrentSensor& current = b.Make<CurrentSensor>();
  current.SetCurrentMa(config.current_ma);
  if (config.func_board) b.Get<AnalogLoop>().SetBoardSource([&current] { return current.OutputMillivolts(); });

  CsDecoder& decoder = b.Get<CsDecoder>();
  decoder.Attach(kEepromOutput, b.Make<M95m02>(b.GetClock()));
  decoder.Attach(kFramOutput, b.Make<Fram>(b.GetClock()));
  decoder.Attach(kMramOutput, b.Make<Mram>(b.GetClock()));
  decoder.Attach(kFlashOutput, b.Make<SerialFlash>(b.GetClock(), &b.Faults()));
  decoder.Attach(kExpanderOutput, b.Make<Mcp23s18>());
}

}  // namespace board
