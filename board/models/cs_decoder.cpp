/*
 * Turns line levels into one selected output and passes SPI bytes to the part there. Each line
 * change goes through Update, which tells the old part it is deselected before the new one is
 * selected. With SPI tracing on, bytes gather until the line is full or the selection changes.
 */
#include "cs_decoder.h"

namespace board {

void CsDecoder::SetLine(int line, bool high) {
  const uint8_t bit = static_cast<uint8_t>(1u << line);
  lines_ = high ? (lines_ | bit) : (lines_ & ~bit);
  Update();
}

namespace {
constexpr size_t kBytesPerLine = 16;
}

void CsDecoder::SetTracer(Tracer& trace) {
  trace_ = &trace;
  trace.SetGathered([this] { FlushBytes(); });
}

std::string CsDecoder::OutputName(int output) const {
  const Part* part = parts_[output] ? dynamic_cast<const Part*>(parts_[output]) : nullptr;
  return "output " + std::to_string(output) + " (" + (part ? part->PartName() : "nothing fitted") + ")";
}

void CsDecoder::FlushBytes() {
  if (out_bytes_.empty()) return;
  const std::string line = OutputName(selected_) + " out " + HexBytes(out_bytes_) + " / in " + HexBytes(in_bytes_);
  out_bytes_.clear();
  in_bytes_.clear();
  trace_->Emit("SPI", line);
}

void CsDecoder::Update() {
  // Bit 4 is the active-low enable: lines_ 0x03 selects output 3, 0x13 selects none.
  const int now = (lines_ & 0x10) ? kNone : (lines_ & 0x0F);
  if (now == selected_) return;
  if (trace_ && trace_->On(TraceKind::kSpi)) {
    // Must run before selected_ changes, because FlushBytes labels the gathered bytes with the
    // output in selected_.
    FlushBytes();
    trace_->Emit("SPI", now == kNone ? OutputName(selected_) + " deselected" : OutputName(now) + " selected");
  }
  if (selected_ != kNone && parts_[selected_]) parts_[selected_]->Select(false);
  selected_ = now;
  if (selected_ != kNone && parts_[selected_]) parts_[selected_]->Select(true);
}

uint8_t CsDecoder::Transfer(uint8_t mosi, unsigned mode) {
  const uint8_t in = selected_ == kNone || !parts_[selected_] ? 0xFF : parts_[selected_]->Transfer(mosi, mode);
  if (trace_ && trace_->On(TraceKind::kSpi) && selected_ != kNone) {
    out_bytes_.push_back(mosi);
    in_bytes_.push_back(in);
    if (out_bytes_.size() == kBytesPerLine) FlushBytes();
  }
  return in;
}

}  // namespace board
