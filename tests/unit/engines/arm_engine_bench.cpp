// Figures of the ARM engine on boardcheck, printed, never asserted. Run with
//   unit_tests --gtest_also_run_disabled_tests --gtest_filter='ArmEngineBench.*'
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>

#include "board.h"
#include "engine/arm_engine.h"
#include "arm_images.h"

namespace {

using board::ArmEngine;
using board::Board;
using board::Millis;
using board::Seconds;

// A failed load is recorded by ADD_FAILURE, which does not end the test, and null is returned; the
// caller must assert on the pointer before using it.
std::unique_ptr<ArmEngine> LoadBoardcheck(Board& board) {
  const std::string path = board::ArmImagePath("boardcheck");
  std::string error;
  auto engine = ArmEngine::Load(board, path, error);
  if (!engine) ADD_FAILURE() << error << " (cmake --build --preset arm builds it)";
  return engine;
}

// Symbols of Thumb functions have bit 0 set; clearing it gives the address of the first
// instruction, as breakpoints and PC comparisons need. A missing name fails the test but still
// returns 0.
uint32_t Function(const ArmEngine& engine, const std::string& name) {
  const auto addr = engine.SymbolAddress(name);
  EXPECT_TRUE(addr) << name;
  return addr.value_or(0) & ~1u;
}

constexpr board::SimTime kStartUp = Seconds(8);  // logos, clock and RTC set-up, the menu drawn

TEST(ArmEngineBench, DISABLED_IdleBoardcheck) {
  Board board;
  auto engine = LoadBoardcheck(board);
  ASSERT_TRUE(engine);
  engine->RunFor(kStartUp);

  // Both counters are read after the start-up run, so loading and set-up stay out of the figures.
  const uint64_t before = engine->Instructions();
  const auto wall_start = std::chrono::steady_clock::now();
  const int seconds = 20;
  engine->RunFor(Seconds(seconds));
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
  std::cout << "idle boardcheck: " << seconds / wall << " simulated s per wall s, "
            << (engine->Instructions() - before) / seconds << " instructions per simulated s\n";

  // One pass of the main loop calls wdt_ReLoad once.
  const uint32_t reload = Function(*engine, "_Z10wdt_ReLoadv");
  engine->SetBreakpoint(reload, true);
  std::map<uint64_t, int> passes;
  uint64_t last = 0;
  for (int i = 0; i < 500; i++) {
    // The breakpoint ends the run early; 100 ms is only the limit for one pass, and reaching it
    // fails the assertion below.
    engine->RunFor(Millis(100));
    ASSERT_TRUE(engine->AtBreakpoint());
    // The first stop ends a pass entered partway, so it only sets the starting count: 500 stops
    // give 499 whole passes.
    if (i > 0) passes[engine->Instructions() - last]++;
    last = engine->Instructions();
  }
  engine->SetBreakpoint(reload, false);
  // Finds the commonest pass length. Keys ascend and the comparison is strict, so a tie keeps the
  // shorter pass.
  auto most = passes.begin();
  for (auto it = passes.begin(); it != passes.end(); ++it)
    if (it->second > most->second) most = it;
  std::cout << "idle main-loop pass: " << most->first << " instructions (" << most->second << " of 499 passes; fewest "
            << passes.begin()->first << ", most " << passes.rbegin()->first << ")\n";
}

TEST(ArmEngineBench, DISABLED_ShowStrOf20Characters) {
  Board board;
  auto engine = LoadBoardcheck(board);
  ASSERT_TRUE(engine);
  engine->RunFor(kStartUp);

  // Called as a debugger calls a function: arguments in r0-r2, and a return
  // address where a breakpoint waits (the reset handler, not run meanwhile).
  const char text[] = "ABCDEFGHIJKLMNOPQRST";
  // The text takes 21 bytes with its terminating zero, so it fits in the 64 below the heap's end.
  const uint32_t heap = engine->SymbolAddress("_heap_end").value_or(0) - 64;
  ASSERT_TRUE(engine->WriteMemory(heap, sizeof text, reinterpret_cast<const uint8_t*>(text)));
  const uint32_t show = Function(*engine, "_Z12disp_ShowStrttPKc");
  const uint32_t trap = Function(*engine, "Reset_Handler");
  uint64_t fewest = ~uint64_t{0};
  for (int phase = 0; phase < 8; phase++) {
    // The waits grow from 1/8 ms to 1 ms, so the calls interrupt the program at varied points; the
    // minimum then favours a call with the least interrupt work counted in.
    engine->RunFor(Millis(1) / 8 * static_cast<board::SimTime>(phase + 1));
    uint32_t saved[17];
    // The call overwrites registers of the interrupted main program, which can resume for the next
    // phase only once they are put back.
    for (int r = 0; r < 17; r++) saved[r] = engine->ReadRegister(r);
    engine->WriteRegister(0, 0);
    engine->WriteRegister(1, 7);
    engine->WriteRegister(2, heap);
    // The return address needs bit 0 set to stay in Thumb state; PC itself is written without it.
    engine->WriteRegister(14, trap | 1);
    engine->WriteRegister(15, show);
    engine->SetBreakpoint(trap, true);
    const uint64_t before = engine->Instructions();
    engine->RunFor(Millis(100));
    ASSERT_TRUE(engine->AtBreakpoint());
    ASSERT_EQ(engine->ReadRegister(15), trap);
    fewest = std::min(fewest, engine->Instructions() - before);
    engine->SetBreakpoint(trap, false);
    for (int r = 0; r < 17; r++) engine->WriteRegister(r, saved[r]);
  }
  std::cout << "disp_ShowStr of 20 characters: " << fewest << " instructions (fewest of 8 calls)\n";
}

}  // namespace
