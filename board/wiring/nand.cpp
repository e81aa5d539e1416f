// NAND flash on the external bus (gate 30): its registers, and the NAND
// window at 0x77000000, byte accesses only, open while the bus is in NAND
// mode with its clock on.
#include "models/ebc.h"
#include "models/nand_flash.h"
#include "wiring.h"

namespace board {

namespace {
constexpr unsigned kEbcGate = 30;
}  // namespace

void WireNand(Board& b, const BoardConfig& config) {
  RstClk& rst = b.GetRstClk();
  NandFlash::Id id = config.nand_id.value_or(NandFlash::kDefaultId);
  std::string error;
  std::optional<NandGeometry> geometry = NandFlash::GeometryOf(id, error);
  if (!geometry) {  // the options refuse such an ID; a board made otherwise gets the board's own chip
    id = NandFlash::kDefaultId;
    geometry = NandFlash::GeometryOf(id, error);
  }
  NandFlash& chip = b.Make<NandFlash>(b.GetClock(), b.Faults(), id, *geometry);
  Ebc& ebc = b.Make<Ebc>(chip, b.Log());
  b.Map(GateBase(kEbcGate), kBlockSize, ebc, GatedWords(kEbcGate));
  b.Map(Ebc::kNandBase, Ebc::kNandSize, ebc.NandWindow(),
        MapPolicy{kW8, {},
                  Enable::When([&ebc, &rst] { return ebc.NandMode() && ((rst.PerClock() >> kEbcGate) & 1u); },
                               "the external bus in NAND mode")});
}

}  // namespace board
