// Sample buffers of the function board's log sampler, owned by the main
// module: time stamps (hour x 10000 + minute x 100 + second), raw barometer
// temperatures, pressures in mmHg; ten entries each.
#pragma once

#define SAMPLES_COUNT 10

extern unsigned int time_buf[SAMPLES_COUNT];
extern unsigned short temp_buf[SAMPLES_COUNT];
extern unsigned short pres_buf[SAMPLES_COUNT];
