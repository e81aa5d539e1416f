// The board's event trace: one line per event, with the simulated time in
// microseconds and the part, decoded as a developer reads a bus. Parts hold a
// reference to the board's Tracer and ask On(kind) before they format
// anything, so a run without tracing pays one test of a bit per event.
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "clock.h"

namespace board {

enum class TraceKind : unsigned { kI2c, kSpi, kUart, kEth, kLcd, kIrq, kBus, kFault, kCount };

// "i2c, spi, uart, eth, lcd, irq, bus:PART, fault"
inline constexpr const char* kTraceKinds = "i2c, spi, uart, eth, lcd, irq, fault or bus:PART (e.g. bus:UART1)";

class Tracer {
 public:
  explicit Tracer(const Clock& clock) : clock_(clock) {}
  Tracer(const Tracer&) = delete;
  Tracer& operator=(const Tracer&) = delete;

  bool On(TraceKind k) const { return (mask_ >> static_cast<unsigned>(k)) & 1u; }
  // Where lines go (default: nowhere). The sink gets a whole line without its newline.
  void SetSink(std::function<void(const std::string&)> sink) { sink_ = std::move(sink); }
  void Enable(TraceKind k, bool on);
  // "12345.678 us PART: TEXT"
  void Emit(std::string_view part, std::string_view text);
  // A part that gathers several events into one line (bytes on a bus) writes
  // them out here before any other line, so lines stay in time order.
  void SetGathered(std::function<void()> flush) { gathered_ = std::move(flush); }

  // A kind by name ("i2c"); false for an unknown one. bus:PART is the bus's own
  // (Bus::Watch flags the device's regions, so untraced accesses test one flag they have at hand).
  static bool KindByName(std::string_view name, TraceKind& out);

 private:
  const Clock& clock_;
  unsigned mask_ = 0;
  std::function<void(const std::string&)> sink_;
  std::function<void()> gathered_;
  bool flushing_ = false;
};

// "41 42 0D" (at most `limit` bytes, then "... (N bytes)").
std::string HexBytes(std::span<const uint8_t> bytes, size_t limit = 64);
// An Ethernet frame as a developer reads it: "ARP who-has 169.254.254.172 tell 169.254.254.2",
// "ICMP echo request id 0x1234 seq 1", with its length.
std::string DescribeEthFrame(std::span<const uint8_t> frame);

}  // namespace board
