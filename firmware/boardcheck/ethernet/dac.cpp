// DAC0 staircase of the analog loop test.
#include "dac.h"

#include "chip_lib.h"
#include "itmr.h"

// Drives DAC0 with a rising staircase paced by the shared tick; itmr_Init has to run before
// dac_Init, which takes the first time stamp.
#define DAC_STEP 50
#define DAC_MAX 4095
#define OUT_PERIOD 1000

static unsigned int sample;
static uint32_t OutTimer;

void dac_Init(void) {
  MDR_PORTE->OE |= 0x0006;  // PE1, PE2 outputs
  MDR_RST_CLK->PER_CLOCK |= 1u << DAC_GATE;
  MDR_DAC->DAC1_DATA = 0;
  MDR_DAC->CFG = DAC_CFG_ON_DAC0;
  OutTimer = itmr_GetTick();
}

void dac_SampleOut(unsigned int s) { MDR_DAC->DAC1_DATA = s & DAC1_DATA_DAC0DATA_Msk; }

unsigned int dac_Work(void) {
  if (itmr_IsTime(OutTimer, OUT_PERIOD)) {
    dac_SampleOut(sample);
    sample += DAC_STEP;
    // After 4050 the sum is 4100, above 4095, so the next level is 0.
    if (sample > DAC_MAX) sample = 0;
    OutTimer = itmr_GetTick();
  }
  return sample;
}

unsigned int dac_GetMaxVal(void) { return DAC_MAX; }
