/*
 * Turns the five input levels into one output number; when that number changes, the old part is
 * deselected before the new one is selected.
 */
#include "cs_decoder.h"

namespace board {

void CsDecoder::SetLine(int line, bool high) {
  const uint8_t bit = static_cast<uint8_t>(1u << line);
  lines_ = high ? (lines_ | bit) : (lines_ & ~bit);
  Update();
}

void CsDecoder::Update() {
  const int now = (lines_ & 0x10) ? kNone : (lines_ & 0x0F);
  // An unchanged output gives its part no new select edge.
  if (now == selected_) return;
  if (selected_ != kNone && parts_[selected_]) parts_[selected_]->Select(false);
  selected_ = now;
  if (selected_ != kNone && parts_[selected_]) parts_[selected_]->Select(true);
}

uint8_t CsDecoder::Transfer(uint8_t mosi, unsigned mode) {
  if (selected_ == kNone || !parts_[selected_]) return 0xFF;
  return parts_[selected_]->Transfer(mosi, mode);
}

}  // namespace board
