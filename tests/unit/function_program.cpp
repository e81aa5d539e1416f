// Module tests link the firmware modules and the chip library into the test
// binary itself; the test body is bound to the board as the program.
#include "function_program.h"

void chip_HostBind(ChipHostPort* port);

namespace board {

void FunctionProgram::Run(ChipHostPort* port) {
  chip_HostBind(port);
  body_();
}

}  // namespace board
