// SPI bus of the function board. SSP1 on PC5 (clock), PC6 (MISO), PC7
// (MOSI) in their alternative function; a 1-of-16 decoder on PE11..PE14
// (address A0..A3) and PE15 (enable, low active) selects one part; the
// microSD socket is on output 8. The function board's memories and the
// port expander attach to the decoder in their own wiring.
#include "models/cs_decoder.h"
#include "models/sd_card.h"
#include "models/ssp.h"
#include "wiring.h"

namespace board {

namespace {
constexpr unsigned kSsp1Gate = 8;
constexpr uint32_t kAlternativeFunction = 2;
constexpr PinWire<int> kDecoderPins[] = {{'E', 11, 0}, {'E', 12, 1}, {'E', 13, 2}, {'E', 14, 3}, {'E', 15, 4}};
constexpr PinWire<const char*> kSspPins[] = {{'C', 5, "SCK"}, {'C', 6, "MISO"}, {'C', 7, "MOSI"}};
constexpr int kMicroSdOutput = 8;
}  // namespace

void WireStorage(Board& b, const BoardConfig& config) {
  CsDecoder& decoder = b.Make<CsDecoder>();
  decoder.SetTracer(b.Trace());
  for (const auto& w : kDecoderPins) {
    Port& port = b.GetPort(w.port);
    decoder.SetLine(w.line, port.Level(w.pin));
    port.OnChange(w.pin, [&decoder, line = w.line](bool level) { decoder.SetLine(line, level); });
  }
  Ssp::Wiring wiring{decoder};
  wiring.routed = [&b] {
    for (const auto& w : kSspPins)
      if (b.GetPort(w.port).Func(w.pin) != kAlternativeFunction) return false;
    return true;
  };
  RstClk& rst = b.GetRstClk();
  Ssp& ssp = b.Make<Ssp>(1, b.GetClock(), [&rst] { return rst.SspClockHz(1); }, wiring, b.Log());
  b.Map(GateBase(kSsp1Gate), kBlockSize, ssp, GatedWords(kSsp1Gate));
  SdCard& card = b.Make<SdCard>(config.sd_type, config.sd_image, b.Faults(), b.GetClock());
  card.SetTracer(b.Trace());
  decoder.Attach(kMicroSdOutput, card);
}

}  // namespace board
