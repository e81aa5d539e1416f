// Independent watchdog: about 6.55 s from the last reload to a chip reset.
#pragma once

void wdt_Init(void);
void wdt_ReLoad(void);
