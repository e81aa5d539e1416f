// Clock tree: 16 MHz crystal, PLL x6, 96 MHz CPU and bus clock.
#pragma once

void clk_CoreConfig(void);
