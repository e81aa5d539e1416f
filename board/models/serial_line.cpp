/*
 * Carries characters between a transmitter and a receiver as timed level changes. PostFrame turns
 * a frame's levels into edges on the SerialWire, mostly ahead of the clock, and then notifies the
 * SerialReceiver, whose Hunt looks for a start bit and sets one event at the middle of the first
 * stop bit. When it fires, Sample reads the whole frame back from the stored edges, delivers the
 * character and hunts again. Forget therefore must not drop edges of a frame still to be sampled.
 */
#include "serial_line.h"

#include <algorithm>

namespace board {

std::string SerialFormat::Describe() const {
  // The letters must stay in the order of the Parity enumerators, which index them.
  static constexpr char kParity[] = {'N', 'E', 'O', 'S', 'M'};
  return std::to_string(data_bits) + kParity[static_cast<int>(parity)] + std::to_string(stop_bits);
}

std::optional<SerialFormat> ParseSerialFormat(const std::string& text) {
  if (text.size() != 3 || text[0] < '5' || text[0] > '8' || (text[2] != '1' && text[2] != '2')) return std::nullopt;
  SerialFormat f;
  f.data_bits = static_cast<unsigned>(text[0] - '0');
  f.stop_bits = static_cast<unsigned>(text[2] - '0');
  switch (text[1]) {
    case 'N': f.parity = SerialFormat::Parity::None; break;
    case 'E': f.parity = SerialFormat::Parity::Even; break;
    case 'O': f.parity = SerialFormat::Parity::Odd; break;
    case 'S': f.parity = SerialFormat::Parity::Zero; break;
    case 'M': f.parity = SerialFormat::Parity::One; break;
    default: return std::nullopt;
  }
  return f;
}

BitPeriod BitPeriod::FromBaud(uint64_t baud) { return baud ? BitPeriod{kTicksPerSecond, baud} : BitPeriod{0, 1}; }

// Adding den before dividing by 2 * den rounds to nearest: with 10/4 ticks per bit, 3 halves give
// (30 + 4) / 8 = 4 for 3.75. The 128-bit product cannot overflow.
SimTime BitPeriod::HalfBits(uint64_t halves) const {
  const unsigned __int128 n = static_cast<unsigned __int128>(halves) * num + den;
  return static_cast<SimTime>(n / (static_cast<unsigned __int128>(den) * 2));
}

double BitPeriod::Baud() const { return num ? static_cast<double>(kTicksPerSecond) * den / num : 0.0; }

namespace {
bool ParityBit(uint8_t data, const SerialFormat& f) {
  // Bits above data_bits are not sent, so they must not count. With 8 bits, 0x07 has three ones,
  // and even parity adds a fourth.
  const bool odd_ones = __builtin_popcount(data & ((1u << f.data_bits) - 1)) & 1;
  switch (f.parity) {
    case SerialFormat::Parity::Even: return odd_ones;
    case SerialFormat::Parity::Odd: return !odd_ones;
    case SerialFormat::Parity::One: return true;
    default: return false;
  }
}
}  // namespace

std::vector<bool> FrameLevels(uint8_t byte, const SerialFormat& f) {
  std::vector<bool> levels;
  levels.reserve(f.FrameBits());
  levels.push_back(false);
  for (unsigned i = 0; i < f.data_bits; i++) levels.push_back((byte >> i) & 1u);
  if (f.parity != SerialFormat::Parity::None) levels.push_back(ParityBit(byte, f));
  for (unsigned i = 0; i < f.stop_bits; i++) levels.push_back(true);
  return levels;
}

bool SerialWire::LevelAt(SimTime t) const {
  // Finds the first edge after t, so an edge exactly at t already counts; the one before it gives
  // the level.
  auto it = std::upper_bound(edges_.begin(), edges_.end(), t, [](SimTime v, const auto& e) { return v < e.first; });
  return it == edges_.begin() ? true : std::prev(it)->second;
}

std::optional<SimTime> SerialWire::FirstAt(SimTime t, bool level) const {
  if (LevelAt(t) == level) return t;
  auto it = std::upper_bound(edges_.begin(), edges_.end(), t, [](SimTime v, const auto& e) { return v < e.first; });
  for (; it != edges_.end(); ++it)
    if (it->second == level) return it->first;
  return std::nullopt;
}

// Dropping edges at or after t lets a new post override what was planned, such as a break cutting
// a frame short. It also keeps the times strictly increasing.
void SerialWire::Put(SimTime t, bool level) {
  while (!edges_.empty() && edges_.back().first >= t) edges_.pop_back();
  const bool before = edges_.empty() ? true : edges_.back().second;
  if (before != level) edges_.emplace_back(t, level);
}

void SerialWire::PostFrame(SimTime start, const BitPeriod& period, const std::vector<bool>& levels) {
  if (break_) return;  // the line is held low
  if (!listener_) Forget(start);  // nobody listens: keep only the present
  for (size_t k = 0; k < levels.size(); k++) Put(start + period.HalfBits(2 * k), levels[k]);
  Put(start + period.HalfBits(2 * levels.size()), true);
  Notify();
}

void SerialWire::SetBreak(SimTime t, bool on) {
  if (on == break_) return;
  break_ = on;
  Put(t, !on);
  Notify();
}

// Keeps the last edge at or before t, since LevelAt(t) still depends on it.
void SerialWire::Forget(SimTime t) {
  while (edges_.size() >= 2 && edges_[1].first <= t) edges_.pop_front();
  // A lone rising edge in the past says no more than the idle level does.
  if (edges_.size() == 1 && edges_[0].first <= t && edges_[0].second) edges_.pop_front();
}

SerialReceiver::SerialReceiver(Clock& clock, SerialWire& wire) : clock_(clock), wire_(wire) {
  wire_.OnPost([this] { Hunt(); });
}

SerialReceiver::~SerialReceiver() { clock_.Cancel(event_); }

void SerialReceiver::Configure(const SerialFormat& format, const BitPeriod& period) {
  if (format == format_ && period.num == period_.num && period.den == period_.den) return;
  format_ = format;
  period_ = period;
  Restart();
}

void SerialReceiver::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  Restart();
}

void SerialReceiver::Restart() {
  clock_.Cancel(event_);
  hunt_from_ = clock_.Now();
  wait_high_ = false;
  Hunt();
}

void SerialReceiver::Hunt() {
  // A frame is in progress; Sample hunts again when it ends, so posts arriving meanwhile are not
  // missed.
  if (clock_.Pending(event_)) return;
  if (!enabled_ || !period_.Valid()) {
    wire_.Forget(clock_.Now());  // an idle receiver keeps nothing of the past
    return;
  }
  if (wait_high_) {
    const auto high = wire_.FirstAt(hunt_from_, true);
    if (!high) return;
    hunt_from_ = *high;
    wait_high_ = false;
  }
  const auto start = wire_.FirstAt(hunt_from_, false);
  wire_.Forget(start.value_or(hunt_from_));
  if (!start) return;
  start_ = *start;
  // Index of the first stop bit: 9 for 8N1 and also for 8N2, so the sample falls 19 half bits
  // after the start.
  const unsigned stop_bit = format_.FrameBits() - format_.stop_bits;
  event_ = clock_.At(start_ + period_.HalfBits(2 * stop_bit + 1), [this] {
    event_ = Clock::kNoEvent;
    Sample();
  });
}

void SerialReceiver::Sample() {
  auto bit = [this](unsigned k) { return wire_.LevelAt(start_ + period_.HalfBits(2 * k + 1)); };
  if (bit(0)) {
    // High again at the middle of the start bit: a glitch, not a frame.
    hunt_from_ = start_ + period_.HalfBits(1);
    // This looks back at levels already past. Any new start is later than start_, so its stop-bit
    // sample still lies ahead of the clock.
    Hunt();
    return;
  }
  SerialChar c;
  bool any_high = false;
  unsigned k = 1;
  for (unsigned i = 0; i < format_.data_bits; i++, k++)
    if (bit(k)) {
      c.data |= static_cast<uint8_t>(1u << i);
      any_high = true;
    }
  if (format_.parity != SerialFormat::Parity::None) {
    const bool p = bit(k++);
    any_high |= p;
    c.parity_error = p != ParityBit(c.data, format_);
  }
  const bool stop = bit(k);
  c.framing_error = !stop;
  c.brk = !any_high && !stop;
  // Resuming at mid stop bit catches a frame that follows at once. After a framing error that is
  // no break the line is low here, so this point itself becomes the next start.
  hunt_from_ = start_ + period_.HalfBits(2 * k + 1);
  wait_high_ = c.brk;
  // The hunt state is set before the callback, so a Configure made inside it can restart reception
  // without being overwritten afterwards.
  if (deliver_) deliver_(c);
  Hunt();
}

}  // namespace board
