// The main module's sample buffers, in a file of their own so that the
// microSD screen reaches them in every build of the modules.
#include "samples.h"

unsigned int time_buf[SAMPLES_COUNT];
unsigned short temp_buf[SAMPLES_COUNT];
unsigned short pres_buf[SAMPLES_COUNT];
