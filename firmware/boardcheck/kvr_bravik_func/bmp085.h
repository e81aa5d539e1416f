// BMP085 barometer on the software I2C bus: factory calibration, raw
// temperature and pressure readings, the data sheet's compensation for
// oversampling setting 1, pressure in mmHg and altitude.
#pragma once
#include <stdint.h>

#define BAROMETER_I2C_ADDRESS 0xEE
#define RD_BMP085_ADDR 0xEF
#define BMP180_CTRL_MEAS_REG 0xF4
#define BMP180_ADC_OUT_REG 0xF6
#define BMP180_T_MEASURE 0x2E
#define BMP180_P_MEASURE 0x74
#define BMP085_SETTINGS_OSS 1
#define BMP085_CHIP_ID_REG 0xD0
#define BMP085_CHIP_ID 0x55

typedef struct {
  uint16_t raw[11];
  int16_t ac1, ac2, ac3;
  uint16_t ac4, ac5, ac6;
  int16_t b1, b2, mb, mc, md;
  int32_t b5;
} bmp085_calibration_coefficients_type;

typedef struct {
  bmp085_calibration_coefficients_type calibration_coefficients;
  int16_t uncompensated_temperature;
  int32_t uncompensated_pressure;
} bmp085_type;

extern bmp085_type bmp085;
// The last raw temperature reading UT (0..65535); the pressure takes its temperature from here.
extern uint32_t rawTempValue;

void barometr_init(void);
uint8_t bmp085_init(void);
void read_calibr_coefficients(void);
void BMP180_StartTemperatureMeasure(void);
void BMP180_StartPressureMeasure(void);
// UT as a signed 16-bit number (the menu shows it / 1000); the pressure uses it unsigned.
int16_t bmp085_read_temperature(void);
int32_t bmp085_read_pressure(void);
int32_t CalculateRealPreassure(int32_t rawTemp, int32_t rawPressure);
int32_t get_pressure_mmHg(void);
float CalcAltitudeFromPressure(int32_t pressure);
unsigned int bmp085_getPressure(unsigned char high);
uint8_t bmp085_readID(void);
void coefficients_read(void);
void test_barometer(void);
