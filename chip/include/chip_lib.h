// The peripheral library: one header per family.
#pragma once
#include "MDR1986VE1T.h"
#include "lib_rst_clk.h"
#include "lib_port.h"
#include "lib_timer.h"
#include "lib_bkp.h"
#include "lib_iwdg.h"
#include "lib_uart.h"
#include "lib_ssp.h"
#include "lib_ebc.h"
#include "lib_arinc429t.h"
#include "lib_arinc429r.h"
