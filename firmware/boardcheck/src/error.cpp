// Failure registry.
#include "error.h"

// Collects error bits by OR; nothing here clears one again.
static uint32_t Error;

void error_SetError(uint32_t error) { Error |= error; }
uint32_t error_Is(void) { return Error; }
