#include "ds1621s_temp.h"

#include "i2c_soft.h"
#include "itmr.h"
#include "multiplexer.h"

namespace {
// (Repeated) START, the chip's write address, a command byte.
void Command(uint8_t command) {
  i2c_start();
  i2c_wr_U8(DS1621S_ADDR_WR);
  i2c_wr_U8(command);
}
}  // namespace

// Configuration 0x02: output active high, continuous conversion; TH 40 degC,
// TL 10 degC (one byte: whole degrees); then start converting.
void ds1621S_cont_conversion(void) {
  PRESSURE_CS;
  Command(DS1621S_ACCESS_CONFIG);
  i2c_wr_U8(0x02);
  Command(DS1621S_ACCESS_TH);
  i2c_wr_U8(0x28);
  Command(DS1621S_ACCESS_TL);
  i2c_wr_U8(0x0A);
  Command(DS1621S_START_CONVERT);
  i2c_stop();
  itmr_Delay(15);
}

unsigned char ds1621s_readTemp(void) {
  Command(DS1621S_START_CONVERT);
  i2c_stop();
  itmr_Delay(15);
  Command(DS1621S_READ_TEMP);
  i2c_start();
  i2c_wr_U8(DS1621S_ADDR_RD);
  const uint8_t degrees = i2c_rd_U8(0);
  i2c_rd_U8(1);  // the half degree, not shown
  i2c_stop();
  return degrees;
}

unsigned char test_temp_sensor(void) {
  ds1621S_cont_conversion();
  return ds1621s_readTemp();
}
