// ARINC 429 receiver operations: block divider, channel set-up, flags, data.
#include "lib_arinc429r.h"

namespace {
// Channels count from 0. The mask wraps a larger number instead of running off the register table,
// which works only while the count is a power of two.
constexpr uint32_t Ch(uint32_t channel) { return channel & (ARINC429R_CHANNEL_COUNT - 1); }
uint32_t Put(uint32_t reg, uint32_t mask, bool on) { return on ? (reg | mask) : (reg & ~mask); }
// A flag or interrupt code names its group by the channel 1 bit.
constexpr uint32_t ChannelBits(uint32_t channel, uint32_t code) {
  // Codes may be ORed together, since every selected bit moves by the same channel number. Bits
  // outside the four groups are dropped before the shift.
  return (code & (ARINC429R_FLAG_DR | ARINC429R_FLAG_ERR | ARINC429R_FLAG_HF | ARINC429R_FLAG_FF)) << Ch(channel);
}
chip_reg32& Data(uint32_t channel) {
  chip_reg32* regs[] = {&MDR_ARINC429R->DATA1_R, &MDR_ARINC429R->DATA2_R, &MDR_ARINC429R->DATA3_R,
                        &MDR_ARINC429R->DATA4_R, &MDR_ARINC429R->DATA5_R, &MDR_ARINC429R->DATA6_R,
                        &MDR_ARINC429R->DATA7_R, &MDR_ARINC429R->DATA8_R};
  return *regs[Ch(channel)];
}
}  // namespace

// CONTROL1 is cleared first because it holds the channel enables, so reception is off before the
// rest of the set-up goes.
void ARINC429R_DeInit(void) {
  MDR_ARINC429R->CONTROL1 = 0;
  MDR_ARINC429R->CONTROL2 = 0;
  MDR_ARINC429R->CONTROL3 = 0;
  MDR_ARINC429R->CONTROL4 = 0;
  MDR_ARINC429R->CONTROL5 = 0;
  MDR_ARINC429R->CONTROL6 = 0;
  MDR_ARINC429R->CONTROL8 = 0;
  MDR_ARINC429R->CONTROL9 = 0;
  MDR_ARINC429R->CONTROL7 = (1u << ARINC429R_CHANNEL_COUNT) - 1;
}

// The channel enables and rate bits share CONTROL1 with the divider, hence the masked update. A
// divider too wide for its field loses its high bits.
void ARINC429R_BRG_Init(uint32_t div) {
  MDR_ARINC429R->CONTROL1 = (MDR_ARINC429R->CONTROL1 & ~ARINC429R_CONTROL1_DIV_Msk) |
                            ((div << ARINC429R_CONTROL1_DIV_Pos) & ARINC429R_CONTROL1_DIV_Msk);
}

void ARINC429R_ChannelStructInit(ARINC429R_InitChannelTypeDef* init) {
  init->ARINC429R_CLK = ARINC429R_CLK_100_KHz;
  init->ARINC429R_SD = DISABLE;
  init->ARINC429R_LB = DISABLE;
  init->ARINC429R_SDI1 = 0;
  init->ARINC429R_SDI2 = 0;
  init->ARINC429R_DIV = 0;
}

// Sets up one channel without touching its enable bit, so a channel that is already on stays on
// throughout; call ARINC429R_ChannelCmd to switch it.
void ARINC429R_ChannelInit(uint32_t channel, const ARINC429R_InitChannelTypeDef* init) {
  // The register macros number channels from 1, so channel 0 becomes n = 1.
  const uint32_t n = Ch(channel) + 1;
  MDR_ARINC429R->CONTROL1 =
      Put(MDR_ARINC429R->CONTROL1, ARINC429R_CONTROL1_CLK(n), init->ARINC429R_CLK == ARINC429R_CLK_12_5_KHz);
  // Both bits are gathered in a local copy so that the register changes in a single write.
  uint32_t c2 = MDR_ARINC429R->CONTROL2;
  c2 = Put(c2, ARINC429R_CONTROL2_SD(n), init->ARINC429R_SD != DISABLE);
  c2 = Put(c2, ARINC429R_CONTROL2_LB(n), init->ARINC429R_LB != DISABLE);
  MDR_ARINC429R->CONTROL2 = c2;
  uint32_t c3 = MDR_ARINC429R->CONTROL3;
  c3 = Put(c3, ARINC429R_CONTROL3_SDI1(n), init->ARINC429R_SDI1 != 0);
  c3 = Put(c3, ARINC429R_CONTROL3_SDI2(n), init->ARINC429R_SDI2 != 0);
  MDR_ARINC429R->CONTROL3 = c3;
  // Channels 1 to 4 keep their 8-bit dividers in CONTROL5 and 5 to 8 in CONTROL6. The value is cut
  // to 8 bits, so 256 becomes 0.
  chip_reg32& divs = n <= 4 ? MDR_ARINC429R->CONTROL5 : MDR_ARINC429R->CONTROL6;
  const uint32_t pos = ARINC429R_CONTROL56_DIV_Pos(n);
  divs = (divs & ~(0xFFu << pos)) | ((init->ARINC429R_DIV & 0xFFu) << pos);
}

void ARINC429R_ChannelCmd(uint32_t channel, FunctionalState state) {
  const uint32_t bit = ARINC429R_CONTROL1_CH_EN(Ch(channel) + 1);
  MDR_ARINC429R->CONTROL1 = Put(MDR_ARINC429R->CONTROL1, bit, state != DISABLE);
}

// Interrupt enables in CONTROL4 use the same bit layout as the flags in STATUS, so ChannelBits
// serves both.
void ARINC429R_ITConfig(uint32_t channel, uint32_t it, FunctionalState state) {
  MDR_ARINC429R->CONTROL4 = Put(MDR_ARINC429R->CONTROL4, ChannelBits(channel, it), state != DISABLE);
}

// With several flags in the code, SET means at least one of them is up.
FlagStatus ARINC429R_GetFlagStatus(uint32_t channel, uint32_t flag) {
  return (MDR_ARINC429R->STATUS & ChannelBits(channel, flag)) ? SET : RESET;
}

// Only ERR is cleared by software; the other flags follow the FIFO.
void ARINC429R_ClearFlag(uint32_t channel, uint32_t flag) {
  MDR_ARINC429R->STATUS = ChannelBits(channel, flag & ARINC429R_FLAG_ERR);
}

// Reads the data register without looking at STATUS, so the caller checks the DR flag first.
uint32_t ARINC429R_ReceiveDataDirect(uint32_t channel) { return Data(channel); }
