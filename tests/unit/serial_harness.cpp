#include "serial_harness.h"

extern "C" void UART1_Handler(void);

namespace test {

board::FunctionProgram::Vectors SerialVectors() {
  board::FunctionProgram::Vectors v = TickVectors();
  v[16 + 6] = UART1_Handler;
  return v;
}

board::SimTime CharTime(uint64_t baud, const char* format) {
  return board::BitPeriod::FromBaud(baud).HalfBits(2 * board::ParseSerialFormat(format)->FrameBits());
}

PeerLog::PeerLog(board::Board& b) : board_(b) {
  board_.Uart1Peer().OnReceive([this](const board::SerialChar& c) { all_.push_back({board_.GetClock().Now(), c}); });
}

std::string PeerLog::Take() {
  std::string s;
  for (; taken_ < all_.size(); taken_++) s += static_cast<char>(all_[taken_].c.data);
  return s;
}

}  // namespace test
