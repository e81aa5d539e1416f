// DS1621S thermometer on I2C (0x96): commands Access Config (0xAC), Access
// TH/TL (0xA1/0xA2, two bytes or one), Read Temperature (0xAA, two bytes:
// whole degrees, then 0x80 for the half), Start/Stop Convert (0xEE/0x22),
// one-shot and continuous conversion of 750 ms, DONE/THF/TLF flags.
// Config, TH and TL are EEPROM (kept in the state folder). Not modelled:
// the EEPROM write time (NVB), the TOUT pin, counter/slope registers (read 0).
#pragma once
#include <cstdint>
#include <string>

#include "core/clock.h"
#include "core/part.h"
#include "models/i2c_device.h"

namespace board {

class Ds1621s : public Part, public I2cDevice {
 public:
  static constexpr SimTime kConversionTime = Millis(750);
  explicit Ds1621s(Clock& clock);
  std::string PartName() const override { return "DS1621S"; }
  // Conversions stop without supply; the EEPROM keeps the set-up.
  void PowerOff(SimTime) override { converting_ = false; }
  uint8_t Address() const override { return 0x96; }
  void Begin(bool read) override;
  bool WriteByte(uint8_t byte) override;
  uint8_t ReadByte() override;
  void End() override;

  void SetTemperature(double celsius) { celsius_ = celsius; }
  double TemperatureC() const { return celsius_; }
  uint8_t Config();
  uint16_t Th() const { return th_; }
  uint16_t Tl() const { return tl_; }
  std::string StateFileName() const override { return "ds1621s.txt"; }
  std::string SaveState() const override;
  bool LoadState(const std::string& text, std::string& error) override;

 private:
  void Update();  // completes conversions that are due

  Clock& clock_;
  double celsius_ = 25.0;
  // EEPROM: POL and 1SHOT of the configuration, TH, TL (9-bit values, left-aligned in 16 bits).
  uint8_t config_nv_ = 0x00;
  uint16_t th_ = 0x0F00, tl_ = 0x0A00;  // 15 and 10 degC
  uint8_t flags_ = 0;                   // DONE, THF, TLF
  uint16_t temp_ = 0;                   // last completed conversion
  bool converting_ = false;
  SimTime conv_start_ = 0;
  uint8_t command_ = 0;
  int index_ = -1;  // byte within the command's data (-1: the command byte itself comes next)
  bool read_ = false;
};

}  // namespace board
