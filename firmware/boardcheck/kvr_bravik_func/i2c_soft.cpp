// Bit timing: each SCL change is followed by `pause` busy-wait passes and
// each SDA change by half of that. A pass is five instructions (9 CPU cycles
// and three flash fetches: 21 cycles at 96 MHz with four wait states), so 100
// passes keep every SCL high and low phase above 5 us: the bus stays within
// standard mode.
#include "i2c_soft.h"

#include "itmr.h"
#include "misc.h"

namespace {
constexpr uint32_t pause = 100;
constexpr uint32_t sda_pause = pause / 2;
PORT_InitTypeDef PORT_InitStructure;

// Releases the line (input) or pulls it low (output driving 0). The latch
// bit is cleared before the pin becomes an output, so it never drives high.
void SetLine(uint16_t pin, uint8_t release) {
  PORT_InitStructure.PORT_Pin = pin;
  if (release) {
    PORT_InitStructure.PORT_OE = PORT_OE_IN;
    PORT_Init(MDR_PORTE, &PORT_InitStructure);
  } else {
    PORT_WriteBit(MDR_PORTE, pin, Bit_RESET);
    PORT_InitStructure.PORT_OE = PORT_OE_OUT;
    PORT_Init(MDR_PORTE, &PORT_InitStructure);
  }
}
}  // namespace

void i2c_init(void) {
  RST_CLK_PCLKcmd(RST_CLK_PCLK_PORTE, ENABLE);
  PORT_InitStructure.PORT_FUNC = PORT_FUNC_PORT;
  PORT_InitStructure.PORT_MODE = PORT_MODE_DIGITAL;
  PORT_InitStructure.PORT_SPEED = PORT_SPEED_MAXFAST;
  PORT_InitStructure.PORT_PULL_UP = PORT_PULL_UP_OFF;
  PORT_InitStructure.PORT_PULL_DOWN = PORT_PULL_DOWN_OFF;
  PORT_InitStructure.PORT_PD = PORT_PD_DRIVER;
  PORT_InitStructure.PORT_PD_SHM = PORT_PD_SHM_OFF;
  PORT_InitStructure.PORT_GFEN = PORT_GFEN_OFF;
  SetLine(SCL_LN, 1);
  SetLine(SDA_LN, 1);
}

void scl_set(uint8_t set_c) {
  SetLine(SCL_LN, set_c);
  delay(pause);
}

void sda_set(uint8_t set_c) {
  SetLine(SDA_LN, set_c);
  delay(sda_pause);
}

void sda_io(uint8_t io_c) {
  SetLine(SDA_LN, io_c == IN_LN);
  delay(pause);
}

uint8_t in_sda(void) { return PORT_ReadInputDataBit(I2C_SDA_PORT, SDA_LN); }

void i2c_start(void) {
  scl_set(1);
  sda_set(0);
  scl_set(0);
}

void i2c_stop(void) {
  sda_set(0);
  scl_set(1);
  sda_set(1);
}

void i2c_start_read(void) {
  scl_set(1);
  sda_set(0);
  scl_set(0);
  sda_set(1);
  scl_set(1);
}

void scl_clock(void) {
  scl_set(1);
  scl_set(0);
}

void i2c_wr_bit(uint8_t bit) {
  sda_set(bit);
  scl_set(1);
  scl_set(0);
}

uint8_t i2c_rd_bit(void) {
  scl_set(1);
  const uint8_t b = in_sda();
  scl_set(0);
  return b;
}

uint8_t i2c_wr_U8(uint8_t byte) {
  for (int i = 7; i >= 0; i--) i2c_wr_bit((byte >> i) & 1);
  sda_set(1);
  return i2c_rd_bit();
}

uint8_t i2c_rd_U8(uint8_t ack) {
  uint8_t v = 0;
  sda_set(1);
  for (int i = 0; i < 8; i++) v = static_cast<uint8_t>(v << 1 | i2c_rd_bit());
  i2c_wr_bit(ack);
  return v;
}

void mcu_i2c_write_two_byte(uint8_t device_address, uint8_t lpdata1, uint8_t lpdata2) {
  i2c_start();
  i2c_wr_U8(device_address);
  i2c_wr_U8(lpdata1);
  i2c_wr_U8(lpdata2);
  i2c_stop();
  itmr_Delay(5);
}

unsigned short mcu_i2c_read_Int(uint8_t device_address, uint8_t lpdata1) {
  uint8_t hi = 0, lo = 0;
  mcu_i2c_read_len(device_address, lpdata1, &hi, 1);
  mcu_i2c_read_len(device_address, static_cast<uint8_t>(lpdata1 + 1), &lo, 1);
  return static_cast<unsigned short>(hi << 8 | lo);
}

void mcu_i2c_read_len(uint8_t device_address, uint8_t reg, uint8_t* dataRead, uint8_t len) {
  i2c_start();
  i2c_wr_U8(device_address);
  i2c_wr_U8(reg);
  i2c_start();
  i2c_wr_U8(device_address | 1);
  for (uint8_t i = 0; i < len; i++) dataRead[i] = i2c_rd_U8(i + 1 == len ? 1 : 0);
  i2c_stop();
}

// An address nobody acknowledges ends with a STOP too, so the bus is left
// released for the next transaction.
uint8_t mcu_i2c_write_byte(uint8_t device_address, uint8_t lpdata1) {
  i2c_start();
  if (i2c_wr_U8(device_address)) {
    i2c_stop();
    return 1;
  }
  i2c_wr_U8(lpdata1);
  i2c_start();
  if (i2c_wr_U8(device_address | 1)) {
    i2c_stop();
    return 2;
  }
  const uint8_t v = i2c_rd_U8(1);
  i2c_stop();
  return v;
}

uint8_t mcu_i2c_write(uint8_t device_address) {
  i2c_start();
  const uint8_t ack = i2c_wr_U8(device_address);
  i2c_stop();
  return ack;
}

uint8_t mcu_i2c_read_byte(void) {
  i2c_start();
  const uint8_t v = i2c_rd_U8(0);
  i2c_stop();
  return v;
}
