// Port operations.
#pragma once
#include "reg_port.h"

// Pin n is bit n, so pins combine with OR: PORT_Pin_0 | PORT_Pin_3 is 0x0009. The mask of all
// sixteen pins, 0xFFFF, just fits the uint16_t PORT_Pin field.
#define PORT_Pin_0 0x0001u
#define PORT_Pin_1 0x0002u
#define PORT_Pin_2 0x0004u
#define PORT_Pin_3 0x0008u
#define PORT_Pin_4 0x0010u
#define PORT_Pin_5 0x0020u
#define PORT_Pin_6 0x0040u
#define PORT_Pin_7 0x0080u
#define PORT_Pin_8 0x0100u
#define PORT_Pin_9 0x0200u
#define PORT_Pin_10 0x0400u
#define PORT_Pin_11 0x0800u
#define PORT_Pin_12 0x1000u
#define PORT_Pin_13 0x2000u
#define PORT_Pin_14 0x4000u
#define PORT_Pin_15 0x8000u
#define PORT_Pin_All 0xFFFFu

typedef enum { PORT_OE_IN = 0, PORT_OE_OUT = 1 } PORT_OE_TypeDef;
typedef enum { PORT_PULL_UP_OFF = 0, PORT_PULL_UP_ON = 1 } PORT_PULL_UP_TypeDef;
typedef enum { PORT_PULL_DOWN_OFF = 0, PORT_PULL_DOWN_ON = 1 } PORT_PULL_DOWN_TypeDef;
typedef enum { PORT_PD_SHM_OFF = 0, PORT_PD_SHM_ON = 1 } PORT_PD_SHM_TypeDef;
typedef enum { PORT_PD_DRIVER = 0, PORT_PD_OPEN = 1 } PORT_PD_TypeDef;
typedef enum { PORT_GFEN_OFF = 0, PORT_GFEN_ON = 1 } PORT_GFEN_TypeDef;
// Four codes need two bits for a pin, where the pull, driver and mode choices need one, so a plain
// pin mask cannot express this setting.
typedef enum { PORT_FUNC_PORT = 0, PORT_FUNC_MAIN = 1, PORT_FUNC_ALTER = 2, PORT_FUNC_OVERRID = 3 } PORT_FUNC_TypeDef;
typedef enum { PORT_OUTPUT_OFF = 0, PORT_SPEED_SLOW = 1, PORT_SPEED_FAST = 2, PORT_SPEED_MAXFAST = 3 } PORT_SPEED_TypeDef;
typedef enum { PORT_MODE_ANALOG = 0, PORT_MODE_DIGITAL = 1 } PORT_MODE_TypeDef;
typedef enum { Bit_RESET = 0, Bit_SET = 1 } BitAction;

// One set of settings serves whatever pins the mask names, so pins that differ in a single setting
// need separate PORT_Init calls. Zero is a valid code in each field: a zero-filled structure means
// analog input, no pulls, output off, and no pin selected.
typedef struct {
  uint16_t PORT_Pin;
  PORT_OE_TypeDef PORT_OE;
  PORT_PULL_UP_TypeDef PORT_PULL_UP;
  PORT_PULL_DOWN_TypeDef PORT_PULL_DOWN;
  PORT_PD_SHM_TypeDef PORT_PD_SHM;
  PORT_PD_TypeDef PORT_PD;
  PORT_GFEN_TypeDef PORT_GFEN;
  PORT_FUNC_TypeDef PORT_FUNC;
  PORT_SPEED_TypeDef PORT_SPEED;
  PORT_MODE_TypeDef PORT_MODE;
} PORT_InitTypeDef;

void PORT_DeInit(MDR_PORT_TypeDef* port);
void PORT_Init(MDR_PORT_TypeDef* port, const PORT_InitTypeDef* init);
void PORT_StructInit(PORT_InitTypeDef* init);
// The 8-bit result cannot hold the mask of pins 8 to 15 (0x0100 and up), so do not compare it with
// the pin mask.
uint8_t PORT_ReadInputDataBit(MDR_PORT_TypeDef* port, uint32_t pin);
uint32_t PORT_ReadInputData(MDR_PORT_TypeDef* port);
uint32_t PORT_ReadOutputData(MDR_PORT_TypeDef* port);
void PORT_SetBits(MDR_PORT_TypeDef* port, uint32_t pins);
void PORT_ResetBits(MDR_PORT_TypeDef* port, uint32_t pins);
void PORT_WriteBit(MDR_PORT_TypeDef* port, uint32_t pin, BitAction value);
void PORT_Write(MDR_PORT_TypeDef* port, uint32_t value);
void PORT_Toggle(MDR_PORT_TypeDef* port, uint32_t pins);
