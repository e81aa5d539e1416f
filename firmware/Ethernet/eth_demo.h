// The demonstration program's own part of the Ethernet driver.
#pragma once
#include <stdint.h>

// Copies the PHY's LED1 and LED3 indications to PE6 and PE7 (low = lit).
uint16_t ethernet_PHYState(void);
