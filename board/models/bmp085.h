// BMP085 barometer on I2C (0xEE): calibration EEPROM 0xAA-0xBF (the data
// sheet's example coefficients unless given others), chip id 0x55 at 0xD0,
// control 0xF4 with its conversion times (temperature 4.5 ms, pressure 4.5 /
// 7.5 / 13.5 / 25.5 ms by oversampling) and the result 0xF6-0xF8. Raw
// readings come from the set temperature and pressure by inverting the data
// sheet's compensation. Not modelled: EOC pin, XCLR, soft reset, noise.
#pragma once
#include <array>
#include <cstdint>

#include "core/clock.h"
#include "core/part.h"
#include "models/i2c_device.h"

namespace board {

struct Bmp085Calibration {
  int16_t ac1 = 408, ac2 = -72, ac3 = -14383;
  uint16_t ac4 = 32741, ac5 = 32757, ac6 = 23153;
  int16_t b1 = 6190, b2 = 4, mb = -32768, mc = -8711, md = 2868;
};

// The data sheet's integer calculation of temperature (0.1 degC) and true
// pressure (Pa) from UT and UP at oversampling `oss`.
struct Bmp085Compensation {
  static int32_t B5(const Bmp085Calibration& c, int32_t ut);
  static int32_t Temperature(const Bmp085Calibration& c, int32_t ut);
  static int32_t Pressure(const Bmp085Calibration& c, int32_t ut, int32_t up, int oss);
};

class Bmp085 : public Part, public I2cDevice {
 public:
  Bmp085(Clock& clock, Bmp085Calibration cal = {});
  std::string PartName() const override { return "BMP085"; }
  void PowerOff(SimTime) override { converting_ = false; }
  uint8_t Address() const override { return 0xEE; }
  void Begin(bool read) override;
  bool WriteByte(uint8_t byte) override;
  uint8_t ReadByte() override;

  // What the sensor sees.
  void SetTemperature(double celsius) { celsius_ = celsius; }
  void SetPressure(double pascal) { pascal_ = pascal; }
  double TemperatureC() const { return celsius_; }
  double PressurePa() const { return pascal_; }
  // The raw readings for what the sensor sees now: UT, and UP at `oss`.
  int32_t RawTemperature() const;
  int32_t RawPressure(int oss) const;

 private:
  uint8_t RegisterValue(uint8_t reg);
  void Complete();

  Clock& clock_;
  Bmp085Calibration cal_;
  std::array<uint8_t, 22> eeprom_{};
  double celsius_ = 25.0, pascal_ = 101325.0;
  uint8_t pointer_ = 0;
  bool pointer_pending_ = false;
  uint8_t ctrl_ = 0;
  std::array<uint8_t, 3> result_{0x80, 0x00, 0x00};
  SimTime done_at_ = 0;
  bool converting_ = false;
  uint8_t pending_cmd_ = 0;
};

}  // namespace board
