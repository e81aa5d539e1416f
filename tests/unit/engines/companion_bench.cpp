// Figures of arincloop with both loop-backs, printed, never asserted: the
// echo cycle's period (LED 3 turn-on to turn-on) in simulated time on both
// engines and the share of it spent in Delay. Run with
//   unit_tests --gtest_also_run_disabled_tests --gtest_filter='CompanionBench.*'
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <vector>

#include "board.h"
#include "engine/arm_engine.h"
#include "engine/host_engine.h"
#include "engine/program.h"
#include "models/arinc429_line.h"
#include "arm_images.h"

namespace {

using board::Millis;
using board::SimTime;

constexpr SimTime kSettle = Millis(20), kSpan = Millis(200);
// Delay iterations in one echo cycle: Delay(100) after each echo, Delay(10000) at its end.
constexpr uint64_t kDelayPerCycle = 100 + 100 + 10000;

void Plug(board::Board& b) {
  b.Get<board::Arinc429Connector>("arinc3").SetLoopback(true);
  b.Get<board::Arinc429Connector>("arinc4").SetLoopback(true);
}

struct Periods {
  double mean_us = 0, min_us = 0, max_us = 0;
  size_t cycles = 0;
};

// LED 3's turn-ons after `from`.
Periods Measure(const board::Board& b, SimTime from) {
  std::vector<SimTime> on;
  for (const auto& c : const_cast<board::Board&>(b).GetLeds().History(3))
    if (c.on && c.at >= from) on.push_back(c.at);
  Periods p;
  if (on.size() < 2) return p;
  p.cycles = on.size() - 1;
  std::vector<double> d;
  for (size_t i = 1; i < on.size(); i++) d.push_back(double(on[i] - on[i - 1]) / board::kTicksPerUs);
  p.mean_us = double(on.back() - on.front()) / board::kTicksPerUs / double(p.cycles);
  p.min_us = *std::min_element(d.begin(), d.end());
  p.max_us = *std::max_element(d.begin(), d.end());
  return p;
}

void Print(const char* engine, const Periods& p, double delay_us) {
  std::cout << "arincloop on the " << engine << " engine: echo cycle " << p.mean_us << " us (" << p.min_us << " to "
            << p.max_us << ", " << p.cycles << " cycles); Delay " << delay_us << " us a cycle, "
            << 100.0 * delay_us / p.mean_us << " % of it\n";
}

TEST(CompanionBench, DISABLED_ArincloopEchoCycleHost) {
  board::Board b;
  Plug(b);
  std::string error;
  auto program = board::SharedObjectProgram::Load(std::string(BOARD_BIN_DIR) + "/arincloop.so", error);
  ASSERT_TRUE(program) << error;
  board::HostEngine engine(b, *program);
  engine.RunFor(kSettle);
  // The LED history keeps its last 256 changes: measure in short slices.
  Periods total;
  double weighted = 0;
  for (SimTime t = 0; t < kSpan; t += Millis(20)) {
    const SimTime from = b.GetClock().Now();
    engine.RunFor(Millis(20));
    const Periods p = Measure(b, from);
    weighted += p.mean_us * double(p.cycles);
    total.cycles += p.cycles;
    total.min_us = total.min_us == 0 ? p.min_us : std::min(total.min_us, p.min_us);
    total.max_us = std::max(total.max_us, p.max_us);
  }
  total.mean_us = weighted / double(total.cycles);
  // On the host engine only Delay's NOPs cost time inside Delay (four flash wait states).
  const board::HostEngine::Cost pass = engine.NopPass();
  const double delay_us = double(kDelayPerCycle * (pass.cycles + 4 * pass.fetches)) / 96.0;
  Print("host", total, delay_us);
}

TEST(CompanionBench, DISABLED_ArincloopEchoCycleArm) {
  board::Board b;
  Plug(b);
  std::string error;
  auto engine = board::ArmEngine::Load(b, board::ArmImagePath("arincloop"), error);
  ASSERT_TRUE(engine) << error;
  engine->RunFor(kSettle);
  // Delay's entry and its return instruction (bx lr), found in the image.
  const uint32_t entry = engine->SymbolAddress("_ZL5Delayj").value_or(0) & ~1u;
  ASSERT_NE(entry, 0u);
  uint32_t exit = 0;
  for (uint32_t a = entry; a < entry + 64 && !exit; a += 2) {
    uint8_t h[2];
    ASSERT_TRUE(engine->ReadMemory(a, 2, h));
    if (h[0] == 0x70 && h[1] == 0x47) exit = a;
  }
  ASSERT_NE(exit, 0u);
  engine->SetBreakpoint(entry, true);
  engine->SetBreakpoint(exit, true);
  const SimTime from = b.GetClock().Now(), end = from + Millis(20);
  std::vector<std::pair<SimTime, SimTime>> delays;  // entered, left
  SimTime entered = 0;
  while (b.GetClock().Now() < end) {
    engine->RunUntil(end);
    if (!engine->AtBreakpoint()) break;
    const uint32_t pc = engine->ReadRegister(15);
    if (pc == entry) entered = b.GetClock().Now();
    if (pc == exit && entered) delays.emplace_back(entered, b.GetClock().Now());
  }
  engine->SetBreakpoint(entry, false);
  engine->SetBreakpoint(exit, false);
  const Periods p = Measure(b, from);
  ASSERT_GE(p.cycles, 2u);
  // Delay time inside the measured cycles: from the first LED turn-on to the last.
  SimTime first = 0, last = 0;
  for (const auto& c : b.GetLeds().History(3))
    if (c.on && c.at >= from) {
      if (!first) first = c.at;
      last = c.at;
    }
  SimTime in_delay = 0;
  for (const auto& [in, out] : delays)
    if (in >= first && out <= last) in_delay += out - in;
  Print("ARM", p, double(in_delay) / board::kTicksPerUs / double(p.cycles));
}

}  // namespace
