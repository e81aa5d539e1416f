// The function board's current sensor: a Hall-effect sensor whose output
// is 1600 mV at no current and rises 70 mV per ampere (0.07 mV per mA), on
// ADC channel 3 in the function-board configuration. 0..20000 mA; above
// about 18.4 A the output passes the ADC's top code. Not modelled: noise,
// offset drift, negative currents.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "core/part.h"

namespace board {

class CurrentSensor : public Part {
 public:
  static constexpr double kZeroMillivolts = 1600, kMillivoltsPerMa = 0.07, kMaxMa = 20000;
  std::string PartName() const override { return "current sensor"; }
  void SetCurrentMa(double ma) { ma_ = ma; }
  double CurrentMa() const { return ma_; }
  double OutputMillivolts() const { return kZeroMillivolts + kMillivoltsPerMa * ma_; }

 private:
  double ma_ = 0;
};

}  // namespace board
