// What reaches ADC channel 3: with the analog loop-back plugged, the DAC0
// output; otherwise a level set from outside (a lab supply), 0 mV unless
// told. Both on the board's scale of 0.706 mV per code, clamped to
// 0..4095. Not modelled: noise, source impedance, the other channels.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/part.h"
#include "dac.h"

namespace board {

class AnalogLoop : public Part {
 public:
  static constexpr double kMaxMillivolts = 5000;

  explicit AnalogLoop(const Dac& dac) : dac_(dac) {}
  std::string PartName() const override { return "analog loop"; }

  // "1250" or "1250.5" within 0..5000; nullopt and a message otherwise.
  static std::optional<double> ParseMillivolts(std::string_view text, std::string& error);

  void SetLoopback(bool plugged) { plugged_ = plugged; }
  bool Loopback() const { return plugged_; }
  void SetInputMillivolts(double mv) { input_mv_ = mv; }
  double InputMillivolts() const { return input_mv_; }
  // The code channel 3 converts to now.
  uint32_t Channel3Code() const;

 private:
  const Dac& dac_;
  bool plugged_ = false;
  double input_mv_ = 0;
};

}  // namespace board
