/*
 * Measures air pressure with a barometer on the I2C bus and derives altitude from it. The chip's
 * calibration words go into one shared record, which must be filled before a pressure is
 * calculated. Each measurement starts a conversion, waits, then reads the raw result; pressure
 * also needs the raw temperature kept from the latest temperature read.
 */
#include "bmp085.h"

#include <math.h>
#include <stdio.h>

#include "i2c_soft.h"
#include "itmr.h"
#include "multiplexer.h"
#include "uart.h"

bmp085_type bmp085;
// Stays 0 until bmp085_read_temperature runs; bmp085_read_pressure does not refresh it, so the
// temperature has to be read first.
uint32_t rawTempValue;

void read_calibr_coefficients(void) {
  bmp085_calibration_coefficients_type* c = &bmp085.calibration_coefficients;
  c->ac1 = static_cast<int16_t>(mcu_i2c_read_Int(BAROMETER_I2C_ADDRESS, 0xAA));
  // The cast gives the word its sign back: 0xFFB8 becomes -72. ac4, ac5 and ac6 are unsigned and
  // go without it.
  c->ac2 = static_cast<int16_t>(mcu_i2c_read_Int(BAROMETER_I2C_ADDRESS, 0xAC));
  c->ac3 = static_cast<int16_t>(mcu_i2c_read_Int(BAROMETER_I2C_ADDRESS, 0xAE));
  c->ac4 = mcu_i2c_read_Int(BAROMETER_I2C_ADDRESS, 0xB0);
  c->ac5 = mcu_i2c_read_Int(BAROMETER_I2C_ADDRESS, 0xB2);
  c->ac6 = mcu_i2c_read_Int(BAROMETER_I2C_ADDRESS, 0xB4);
  c->b1 = static_cast<int16_t>(mcu_i2c_read_Int(BAROMETER_I2C_ADDRESS, 0xB6));
  c->b2 = static_cast<int16_t>(mcu_i2c_read_Int(BAROMETER_I2C_ADDRESS, 0xB8));
  c->mb = static_cast<int16_t>(mcu_i2c_read_Int(BAROMETER_I2C_ADDRESS, 0xBA));
  c->mc = static_cast<int16_t>(mcu_i2c_read_Int(BAROMETER_I2C_ADDRESS, 0xBC));
  c->md = static_cast<int16_t>(mcu_i2c_read_Int(BAROMETER_I2C_ADDRESS, 0xBE));
}

uint8_t bmp085_init(void) {
  MULTI_CS_HIGH;
  read_calibr_coefficients();
  return static_cast<uint8_t>(bmp085.calibration_coefficients.ac1);
}

void barometr_init(void) {
  MULTI_CS_HIGH;
  bmp085_init();
  BMP180_StartPressureMeasure();
}

void BMP180_StartTemperatureMeasure(void) {
  MULTI_CS_HIGH;
  mcu_i2c_write_two_byte(BAROMETER_I2C_ADDRESS, BMP180_CTRL_MEAS_REG, BMP180_T_MEASURE);
}

void BMP180_StartPressureMeasure(void) {
  MULTI_CS_HIGH;
  mcu_i2c_write_two_byte(BAROMETER_I2C_ADDRESS, BMP180_CTRL_MEAS_REG, BMP180_P_MEASURE);
}

int16_t bmp085_read_temperature(void) {
  MULTI_CS_HIGH;
  BMP180_StartTemperatureMeasure();
  itmr_Delay(5);
  // UT is unsigned: above about 51 degC the example calibration's reading
  // passes 32767, and the pressure must not see it as negative.
  const uint16_t ut = mcu_i2c_read_Int(BAROMETER_I2C_ADDRESS, BMP180_ADC_OUT_REG);
  rawTempValue = ut;
  // A raw count, not degrees: 40000 comes back as -25536, while rawTempValue keeps 40000.
  return static_cast<int16_t>(ut);
}

int32_t bmp085_read_pressure(void) {
  uint8_t b[3] = {0, 0, 0};
  BMP180_StartPressureMeasure();
  itmr_Delay(30);
  mcu_i2c_read_len(BAROMETER_I2C_ADDRESS, BMP180_ADC_OUT_REG, b, 3);
  // Keeps the top 17 of 24 bits: 0x5A, 0x3C, 0x80 give 46080 + 120 + 1 = 46201.
  const int32_t up = (b[0] << 9) | (b[1] << 1) | (b[2] >> 7);
  return CalculateRealPreassure(static_cast<int32_t>(rawTempValue), up);
}

// The data sheet's integer calculation of true pressure for oversampling 1;
// divisions by powers of two round toward zero.
int32_t CalculateRealPreassure(int32_t rawTemp, int32_t rawPressure) {
  const bmp085_calibration_coefficients_type* c = &bmp085.calibration_coefficients;
  // With rawTemp 28000, ac6 23000 and ac5 32768, x1 is 5000; mc -8700 and md 3000 then give x2 =
  // -2227 and b5 = 2773.
  int32_t x1 = (rawTemp - c->ac6) * c->ac5 / 32768;
  int32_t x2 = (x1 + c->md) != 0 ? c->mc * 2048 / (x1 + c->md) : 0;
  const int32_t b5 = x1 + x2;
  const int32_t b6 = b5 - 4000;
  // B6 squared leaves 32 bits for a chip far outside its temperature range: 64-bit products.
  const int64_t b6sq = static_cast<int64_t>(b6) * b6 / 4096;
  x1 = static_cast<int32_t>(c->b2 * b6sq / 2048);
  x2 = c->ac2 * b6 / 2048;
  int32_t x3 = x1 + x2;
  const int32_t b3 = (((c->ac1 * 4 + x3) << BMP085_SETTINGS_OSS) + 2) / 4;
  x1 = c->ac3 * b6 / 8192;
  x2 = static_cast<int32_t>(c->b1 * b6sq / 65536);
  x3 = ((x1 + x2) + 2) / 4;
  const uint32_t b4 = c->ac4 * static_cast<uint32_t>(x3 + 32768) / 32768;
  const uint32_t b7 = (static_cast<uint32_t>(rawPressure) - static_cast<uint32_t>(b3)) * (50000u >> BMP085_SETTINGS_OSS);
  int32_t p;
  // Doubling first keeps a bit the division would drop: 1000000000 over 34000 gives 58823, not
  // 58822. From 0x80000000 up the doubled value would overflow 32 bits, so the division comes
  // first.
  if (b7 < 0x80000000u)
    p = static_cast<int32_t>((b7 * 2) / b4);
  else
    p = static_cast<int32_t>((b7 / b4) * 2);
  // For p = 70000, x1 becomes 74529 and then 3454, x2 is -7858, and the result is 70000 - 38 =
  // 69962.
  x1 = (p / 256) * (p / 256);
  x1 = (x1 * 3038) / 65536;
  x2 = (-7357 * p) / 65536;
  return p + (x1 + x2 + 3791) / 16;
}

int32_t get_pressure_mmHg(void) {
  MULTI_CS_HIGH;
  // Pascals to whole mmHg, fraction dropped: 101325 gives 761.
  return bmp085_read_pressure() / 133;
}

float CalcAltitudeFromPressure(int32_t pressure) {
  return 44330.0f * (1.0f - powf(static_cast<float>(pressure) / 101325.0f, 0.190295f));
}

unsigned int bmp085_getPressure(unsigned char high) {
  const int32_t p = bmp085_read_pressure();
  // 4433000 is 44330 m in centimetres, so high counts centimetres, 255 at most; 100000 Pa at 255
  // becomes 100030.
  return static_cast<unsigned int>(p / pow(1.0 - high / 4433000.0, 5.255));
}

uint8_t bmp085_readID(void) {
  uint8_t id = mcu_i2c_write_byte(BAROMETER_I2C_ADDRESS, BMP085_CHIP_ID_REG);
  // One retry only; the second answer is returned even if it differs too, so the caller must
  // compare it.
  if (id != BMP085_CHIP_ID) id = mcu_i2c_write_byte(BAROMETER_I2C_ADDRESS, BMP085_CHIP_ID_REG);
  return id;
}

namespace {
void SendValue(int value) {
  char text[32];
  snprintf(text, sizeof text, " %d \n\r", value);
  uart_SendStr(text);
}
}  // namespace

void coefficients_read(void) {
  const bmp085_calibration_coefficients_type* c = &bmp085.calibration_coefficients;
  const struct {
    const char* label;
    int value;
  } rows[] = {{"ac1:", c->ac1}, {"ac2:", c->ac2}, {"ac3:", c->ac3}, {"ac4:", c->ac4}, {"ac5:", c->ac5}, {"ac6:", c->ac6},
              {"b1:", c->b1},   {"b2:", c->b2},   {"mb:", c->mb},   {"mc:", c->mc},   {"md:", c->md}};
  uart_SendStr("---cal data start---");
  for (const auto& r : rows) {
    uart_SendStr(r.label);
    SendValue(r.value);
  }
  uart_SendStr("---cal data end---");
}

void test_barometer(void) {
  MULTI_CS_HIGH;
  bmp085_init();
  BMP180_StartPressureMeasure();
  const int32_t p = get_pressure_mmHg();
  // Whole mmHg make the altitude move in steps of about 11 m near sea level.
  const int altitude = static_cast<int>(CalcAltitudeFromPressure(p * 133));
  bmp085_read_temperature();
  SendValue(altitude);
  itmr_Delay(100);
}
