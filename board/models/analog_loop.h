// What reaches ADC channel 3: with the analog loop-back plugged, the DAC0
// output; otherwise a level set from outside (a lab supply) when one is
// given, else what the board feeds the pin (the function board's current
// sensor in its configuration), else 0 mV. Both on the board's scale of 0.706 mV per code, clamped to
// 0..4095. Not modelled: noise, source impedance, the other channels.
#pragma once
#include <cstdint>
#include <functional>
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
  // The level channel 3 sees with neither the plug nor an outside level.
  void SetBoardSource(std::function<double()> mv) { board_source_ = std::move(mv); }
  double InputMillivolts() const;
  // The code channel 3 converts to now.
  uint32_t Channel3Code() const;

 private:
  const Dac& dac_;
  bool plugged_ = false;
  std::optional<double> input_mv_;
  std::function<double()> board_source_;
};

}  // namespace board
