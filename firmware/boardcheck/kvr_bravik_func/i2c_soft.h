// Software I2C bus of the function board on PE3 (SCL) and PE4 (SDA): a line
// is released by making its pin an input (the pull-up takes it high) and
// pulled low by making it an output driving 0. Bit and byte layer, and the
// register transactions of the barometer.
#pragma once
#include <stdint.h>

#include "chip_lib.h"

#define I2C_SDA_PORT MDR_PORTE
#define I2C_SCL_PORT MDR_PORTE
#define SDA_LN PORT_Pin_4
#define SCL_LN PORT_Pin_3
#define IN_LN 0
#define OUT_LN 1

void i2c_init(void);
void scl_set(uint8_t set_c);
void sda_set(uint8_t set_c);
void sda_io(uint8_t io_c);
uint8_t in_sda(void);
void i2c_start(void);
void i2c_stop(void);
void i2c_start_read(void);
void scl_clock(void);
void i2c_wr_bit(uint8_t bit);
uint8_t i2c_rd_bit(void);
// Returns the acknowledge bit: 0 acknowledged, 1 not.
uint8_t i2c_wr_U8(uint8_t byte);
// ack 0: ACK (more bytes wanted), 1: NACK (last byte).
uint8_t i2c_rd_U8(uint8_t ack);

void mcu_i2c_write_two_byte(uint8_t device_address, uint8_t lpdata1, uint8_t lpdata2);
unsigned short mcu_i2c_read_Int(uint8_t device_address, uint8_t lpdata1);
void mcu_i2c_read_len(uint8_t device_address, uint8_t reg, uint8_t* dataRead, uint8_t len);
uint8_t mcu_i2c_write_byte(uint8_t device_address, uint8_t lpdata1);
uint8_t mcu_i2c_write(uint8_t device_address);
uint8_t mcu_i2c_read_byte(void);
