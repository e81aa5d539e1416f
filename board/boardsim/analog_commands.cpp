#include "analog_commands.h"

#include "models/analog_loop.h"
#include "models/nand_flash.h"

namespace board {

bool IsAnalogOption(const std::string& name) { return name == "--analog-in" || name == "--nand-id"; }

const char* AnalogOptionValues(const std::string& name) {
  return name == "--analog-in" ? "a level in millivolts (0 to 5000)" : "five ID bytes in hex (e.g. ECF1009540)";
}

bool ParseAnalogOption(const std::string& name, const std::string& value, Options& out, std::string& error) {
  if (name == "--analog-in") {
    const std::optional<double> mv = AnalogLoop::ParseMillivolts(value, error);
    if (!mv) {
      error = "--analog-in: " + error;
      return false;
    }
    out.session.board.analog_in_mv = *mv;
    return true;
  }
  const std::optional<NandFlash::Id> id = NandFlash::ParseId(value, error);
  if (!id || !NandFlash::GeometryOf(*id, error)) {
    error = "--nand-id: " + error;
    return false;
  }
  out.session.board.nand_id = *id;
  return true;
}

void AddAnalogCommands(ScenarioRunner& runner) {
  runner.Add("analog-in", {"analog-in MV",
                           [](const auto& a) {
                             std::string e = ExpectArgs(a, 1, 1, "analog-in MV");
                             if (e.empty()) AnalogLoop::ParseMillivolts(a[0], e);
                             return e;
                           },
                           [](ScenarioRunner& r, const auto& a) {
                             std::string e;
                             r.GetSession().GetBoard().Get<AnalogLoop>().SetInputMillivolts(
                                 *AnalogLoop::ParseMillivolts(a[0], e));
                             return std::string();
                           }});
}

}  // namespace board
