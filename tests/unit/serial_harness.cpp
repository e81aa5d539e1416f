/*
 * Builds the firmware's terminal as a board program and measures it from the far end of UART1.
 * PeerLog stamps each character the peer reads, and PacedCommands sends a command, runs the board
 * in 10 us steps, collects the answer through that log and turns the stamps into latency and
 * throughput. Both share the log's read position, so a caller must Take whatever has already
 * arrived before a paced run, or it is counted into the first answer.
 */
#include "serial_harness.h"

#include <algorithm>
#include <cstdio>

#include "chip_lib.h"
#include "clk.h"
#include "terminal.h"
#include "uart.h"

extern "C" void UART1_Handler(void);

namespace test {

board::FunctionProgram::Vectors SerialVectors() {
  board::FunctionProgram::Vectors v = TickVectors();
  // The first 16 vectors are the core's own, so interrupt n sits at 16 + n.
  v[16 + 6] = UART1_Handler;
  return v;
}

void TerminalProgram() {
  clk_CoreConfig();
  itmr_Init();
  uart_Init(115200, UART_WordLength8b, UART_StopBits1, UART_Parity_No);
  terminal_Init();
  for (;;) {
    terminal_Work();
    (void)itmr_GetTick();
  }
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

std::string PacedRun::Describe() const {
  char text[160];
  std::snprintf(text, sizeof text,
                "%.1f us per command (line bound %.1f us, %.1f%%), answer latency mean %.2f us, max %.2f us",
                per_command_us, line_bound_us, 100.0 * line_bound_us / per_command_us, latency_mean_us,
                latency_max_us);
  return text;
}

PacedRun PacedCommands(board::Board& b, PeerLog& peer, const std::function<bool(board::SimTime)>& run_for,
                       const std::string& cmd, const std::string& answer, int count, uint64_t baud) {
  PacedRun r;
  const board::SimTime ch = CharTime(baud);
  // A character is read in the middle of its stop bit, 9.5 bits after its frame began.
  const board::SimTime mid_stop = board::BitPeriod::FromBaud(baud).HalfBits(19);
  const auto us = [](board::SimTime t) { return static_cast<double>(t) / board::kTicksPerUs; };
  board::SimTime latency_sum = 0, latency_max = 0;
  const board::SimTime start = b.GetClock().Now();
  for (int i = 0; i < count; i++) {
    b.Uart1Peer().Send(cmd);
    // The LF is the last character of `cmd`, which must not be empty. For "help\n" it is read 4 *
    // 10 + 9.5 = 49.5 bit times after the send.
    const board::SimTime lf_read = b.GetClock().Now() + (cmd.size() - 1) * ch + mid_stop;
    const size_t before = peer.All().size();
    std::string got;
    while (got.size() < answer.size()) {
      if (!run_for(board::Micros(10))) {
        r.failure = "the run stopped at command " + std::to_string(i);
        return r;
      }
      got += peer.Take();
      if (b.GetClock().Now() >= lf_read + board::Millis(20)) {
        r.failure = "no whole answer to command " + std::to_string(i) + " within 20 ms: \"" + got + "\"";
        return r;
      }
    }
    if (got != answer) {
      r.failure = "command " + std::to_string(i) + " was answered \"" + got + "\"";
      return r;
    }
    // The log stamps mid stop bit, so going back 9.5 bits gives the start of the frame.
    const board::SimTime first = peer.All()[before].at - mid_stop;
    const board::SimTime latency = first > lf_read ? first - lf_read : 0;
    latency_sum += latency;
    latency_max = std::max(latency_max, latency);
  }
  r.per_command_us = us(b.GetClock().Now() - start) / count;
  // Five characters out and 19 back are 240 bits, but the wait can end after 239, so a ratio just
  // above 100% is possible.
  r.line_bound_us = us((cmd.size() + answer.size()) * ch);
  r.latency_mean_us = us(latency_sum) / count;
  r.latency_max_us = us(latency_max);
  return r;
}

}  // namespace test
