// Clock tree of the Ethernet demonstration program: 16 MHz crystal, PLL x6.
#pragma once

#define FCLK 16
// Multiplier field of the PLL: the core runs at FCLK x (PLL_Mul + 1) MHz.
extern unsigned PLL_Mul;

// False when an oscillator or the PLL did not report ready in time.
bool clock_cfg(void);
void InPortConfig(void);
void OutPortConfig(void);
// Stops for good: both activity LEDs on, the PHY LEDs off, nothing sent.
void eth_Halt(void);
