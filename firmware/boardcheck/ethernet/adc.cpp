// ADC1 measuring channel 3. The interrupt stores each 12-bit result as two
// bytes (low byte, then bits 8..11); the main loop takes a result only when
// two are waiting, so the average lags one conversion behind.
#include "adc.h"

#include "cb.h"
#include "chip_lib.h"
#include "itmr.h"

#define BUF_SIZE 32
#define ADC_CFG_INIT 0xFEC2F025u  // ADON, CLKS, TS_EN, DIVCLK 15, DELAY_GO 7, DELAY_ADC 15, channel 2
#define ADC_CFG_CHANNEL_3 0x10u   // with the 2 above: REG_CHS = 3
#define ADC_MCO_INIT 0x2F20u      // ADC_CLK_EN, ADC_C3_SEL 15, ADC_C2_SEL 2, ADC_C1_SEL 0

static char SampleBuf[BUF_SIZE];
static TCB SampleCB;
static unsigned int ADCState = AS_IDLE;
static unsigned int ConvertPeriod;
static unsigned int conv_cnt;
static unsigned int sum;
static unsigned int sample;
static volatile char StopConvert;

void adc_Init(void) {
  MDR_RST_CLK->PER_CLOCK |= 1u << ADC_GATE;
  MDR_RST_CLK->ADC_MCO_CLOCK = ADC_MCO_INIT;
  MDR_ADC->ADC1_CFG |= ADC_CFG_INIT;
  MDR_ADC->ADC1_STATUS = ADC_STATUS_ECOIF_IE;
  MDR_ADC->ADC1_CFG |= ADC_CFG_CHANNEL_3;
  NVIC_DisableIRQ(ADC_IRQn);
  cb_Init(&SampleCB, SampleBuf, BUF_SIZE);
  ConvertPeriod = itmr_GetTick();
  NVIC_SetPriority(ADC_IRQn, 0);
  NVIC_EnableIRQ(ADC_IRQn);
}

void adc_IRQ(void) {
  const unsigned int res = MDR_ADC->ADC1_RESULT & mADC_RES_DATA;
  cb_AddByte(&SampleCB, (char)(res & 0xFF));
  cb_AddByte(&SampleCB, (char)(res >> 8));
  StopConvert = 1;
}

bool adc_GetSample(unsigned int* psample) {
  NVIC_DisableIRQ(ADC_IRQn);
  const unsigned int cnt = cb_GetByteCnt(&SampleCB);
  NVIC_EnableIRQ(ADC_IRQn);
  if (cnt <= 3) return false;
  char lo = 0, hi = 0;
  NVIC_DisableIRQ(ADC_IRQn);
  cb_GetByte(&SampleCB, &lo);
  cb_GetByte(&SampleCB, &hi);
  NVIC_EnableIRQ(ADC_IRQn);
  *psample = (unsigned char)lo + 256u * (unsigned char)hi;
  return true;
}

void adc_StartConvert(void) { MDR_ADC->ADC1_CFG |= ADC1_CFG_REG_GO; }

bool adc_Work(unsigned int* psample) {
  switch (ADCState) {
    case AS_IDLE:
      if (itmr_IsTime(ConvertPeriod, CONVERT_PERIOD)) {
        ConvertPeriod = itmr_GetTick();
        conv_cnt = CONV_CNT;
        sum = 0;
        ADCState = AS_START;
      }
      break;
    case AS_START:
      StopConvert = 0;
      adc_StartConvert();
      conv_cnt--;
      ADCState = AS_WAIT_RES;
      break;
    case AS_WAIT_RES:
      if (StopConvert) {
        adc_GetSample(&sample);
        sum += sample;
        if (conv_cnt == 0) {
          ADCState = AS_IDLE;
          *psample = sum / CONV_CNT;
          return true;
        }
        ADCState = AS_START;
      }
      break;
    default:
      break;
  }
  return false;
}

unsigned int adc_GetMaxVal(void) { return 4095; }
