// Device header: every register block of the chip.
#pragma once
#include "chip_types.h"
#include "reg_core.h"
#include "reg_rst_clk.h"
#include "reg_port.h"
#include "reg_timer.h"
#include "reg_bkp.h"
#include "reg_iwdg.h"
#include "reg_eeprom.h"
