// ARINC 429 transmitter operations: block divider, channel set-up, data.
#include "lib_arinc429t.h"

namespace {
// Channels count from 0 and larger numbers wrap: with four channels, 5 selects index 1. The count
// must remain a power of two.
constexpr uint32_t Ch(uint32_t channel) { return channel & (ARINC429T_CHANNEL_COUNT - 1); }
uint32_t Put(uint32_t reg, uint32_t mask, bool on) { return on ? (reg | mask) : (reg & ~mask); }
// A flag or interrupt code names its group by the channel 1 bit.
constexpr uint32_t ChannelBits(uint32_t channel, uint32_t code) {
  // The mask keeps foreign bits in the code from being shifted into some other channel's flags.
  return (code & (ARINC429T_FLAG_EMP | ARINC429T_FLAG_HF | ARINC429T_FLAG_FF)) << Ch(channel);
}
chip_reg32& Data(uint32_t channel) {
  chip_reg32* regs[] = {&MDR_ARINC429T->DATA1_T, &MDR_ARINC429T->DATA2_T, &MDR_ARINC429T->DATA3_T,
                        &MDR_ARINC429T->DATA4_T};
  return *regs[Ch(channel)];
}
}  // namespace

// CONTROL1 goes first since it carries the channel enables; the transmitters are off before the
// dividers and interrupt enables are cleared.
void ARINC429T_DeInit(void) {
  MDR_ARINC429T->CONTROL1 = 0;
  MDR_ARINC429T->CONTROL2 = 0;
  MDR_ARINC429T->CONTROL3 = 0;
  MDR_ARINC429T->CONTROL4 = 0;
}

// Only the divider field is replaced, because the enable, rate and parity bits of every channel
// live in the same register.
void ARINC429T_BRG_Init(uint32_t div) {
  MDR_ARINC429T->CONTROL1 = (MDR_ARINC429T->CONTROL1 & ~ARINC429T_CONTROL1_DIV_Msk) |
                            ((div << ARINC429T_CONTROL1_DIV_Pos) & ARINC429T_CONTROL1_DIV_Msk);
}

// Gives a complete starting set for ARINC429T_ChannelInit: parity on, made odd, at 100 kHz.
// Callers then change the fields they need.
void ARINC429T_ChannelStructInit(ARINC429T_InitChannelTypeDef* init) {
  init->ARINC429T_ODD = ARINC429T_ODD_ADD_TO_ODD;
  init->ARINC429T_EN_PAR = ENABLE;
  init->ARINC429T_CLK = ARINC429T_CLK_100_KHz;
  init->ARINC429T_DIV = 0;
}

void ARINC429T_ChannelInit(uint32_t channel, const ARINC429T_InitChannelTypeDef* init) {
  const uint32_t n = Ch(channel) + 1;
  // Rate and parity are changed in a copy and stored once, so the channel never runs with half of
  // the new settings. The enable bit is carried over unchanged.
  uint32_t c1 = MDR_ARINC429T->CONTROL1;
  c1 = Put(c1, ARINC429T_CONTROL1_CLK(n), init->ARINC429T_CLK == ARINC429T_CLK_12_5_KHz);
  c1 = Put(c1, ARINC429T_CONTROL1_EN_PAR(n), init->ARINC429T_EN_PAR != DISABLE);
  c1 = Put(c1, ARINC429T_CONTROL1_ODD(n), init->ARINC429T_ODD == ARINC429T_ODD_ADD_TO_ODD);
  MDR_ARINC429T->CONTROL1 = c1;
  const uint32_t pos = ARINC429T_CONTROL3_DIV_Pos(n);
  // One register holds the 8-bit dividers of all four channels, so the other three are preserved.
  MDR_ARINC429T->CONTROL3 = (MDR_ARINC429T->CONTROL3 & ~(0xFFu << pos)) | ((init->ARINC429T_DIV & 0xFFu) << pos);
}

void ARINC429T_ChannelCmd(uint32_t channel, FunctionalState state) {
  const uint32_t bit = ARINC429T_CONTROL1_CH_EN(Ch(channel) + 1);
  MDR_ARINC429T->CONTROL1 = Put(MDR_ARINC429T->CONTROL1, bit, state != DISABLE);
}

void ARINC429T_ITConfig(uint32_t channel, uint32_t it, FunctionalState state) {
  MDR_ARINC429T->CONTROL2 = Put(MDR_ARINC429T->CONTROL2, ChannelBits(channel, it), state != DISABLE);
}

FlagStatus ARINC429T_GetFlagStatus(uint32_t channel, uint32_t flag) {
  return (MDR_ARINC429T->STATUS & ChannelBits(channel, flag)) ? SET : RESET;
}

// Nothing here waits for room; check the FF flag before sending.
void ARINC429T_SendData(uint32_t channel, uint32_t data) { Data(channel) = data; }
