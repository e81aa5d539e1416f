// The firmware's timing-sensitive figures on both engines, side by side:
// what the host engine's charges are calibrated against. Printed, never
// asserted. Run with `cmake --build --preset host --target timing_bench`, or
//   unit_tests --gtest_also_run_disabled_tests --gtest_filter='TimingBench.*'
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "arm_images.h"
#include "board.h"
#include "engine/arm_engine.h"
#include "engine/host_engine.h"
#include "engine/program.h"

namespace {

using board::Board;
using board::SimTime;

// Level changes of one line, with the time of each.
struct Trace {
  std::vector<std::pair<SimTime, bool>> edges;
  void Add(SimTime t, bool level) { edges.emplace_back(t, level); }
  // Lengths of the phases at `level` (from its edge to the next), gaps over `within` left out.
  std::vector<SimTime> Phases(bool level, SimTime within) const {
    std::vector<SimTime> out;
    for (size_t i = 0; i + 1 < edges.size(); i++)
      if (edges[i].second == level && edges[i + 1].first - edges[i].first <= within)
        out.push_back(edges[i + 1].first - edges[i].first);
    return out;
  }
  // From a rising edge to the next rising edge.
  std::vector<SimTime> Periods(SimTime within) const {
    std::vector<SimTime> out;
    SimTime last = 0;
    bool have = false;
    for (const auto& [t, level] : edges) {
      if (!level) continue;
      if (have && t - last <= within) out.push_back(t - last);
      last = t;
      have = true;
    }
    return out;
  }
};

double Median(std::vector<SimTime> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return static_cast<double>(v[v.size() / 2]);
}
double Least(const std::vector<SimTime>& v) {
  return v.empty() ? 0 : static_cast<double>(*std::min_element(v.begin(), v.end()));
}
double Us(double ticks) { return ticks / static_cast<double>(board::Micros(1)); }

struct Figure {
  std::string name;
  double host = 0, arm = 0;
};

// Runs boardcheck-func on one engine for `span` and hands the traces of I2C SCL and the LCD's E.
struct Traces {
  Trace scl, lcd_e;
};

Traces RunOn(const std::string& engine_name, SimTime span) {
  board::BoardConfig config;
  config.func_board = true;
  config.cpu_timing = board::CpuTiming::kChip;
  Board board(config);
  Traces run;
  board::Clock& clock = board.GetClock();
  board.FindNet("I2C_SCL")->OnChange([&](bool l) { run.scl.Add(clock.Now(), l); });
  board.GetPort('F').OnChange(13, [&](bool l) { run.lcd_e.Add(clock.Now(), l); });
  std::string error;
  std::unique_ptr<board::Engine> engine;
  std::unique_ptr<board::SharedObjectProgram> program;
  if (engine_name == "arm") {
    engine = board::ArmEngine::Load(board, board::ArmImagePath("boardcheck-func"), error);
  } else {
    program = board::SharedObjectProgram::Load(BOARD_BIN_DIR "/boardcheck-func.so", error);
    if (program) engine = std::make_unique<board::HostEngine>(board, *program);
  }
  EXPECT_TRUE(engine) << error;
  if (engine) engine->RunFor(span);
  return run;
}

TEST(TimingBench, DISABLED_BothEngines) {
  const SimTime span = board::Seconds(8);
  const Traces host = RunOn("host", span), arm = RunOn("arm", span);
  const SimTime within = board::Micros(500);
  std::vector<Figure> figures;
  auto add = [&](const std::string& name, const std::function<double(const Traces&)>& f) {
    figures.push_back(Figure{name, f(host), f(arm)});
  };
  add("I2C SCL period (us)", [&](const Traces& r) { return Us(Median(r.scl.Periods(within))); });
  add("I2C SCL shortest high (us)", [&](const Traces& r) { return Us(Least(r.scl.Phases(true, within))); });
  add("I2C SCL shortest low (us)", [&](const Traces& r) { return Us(Least(r.scl.Phases(false, within))); });
  add("LCD E pulse (us)", [&](const Traces& r) { return Us(Median(r.lcd_e.Phases(true, within))); });
  add("LCD E cycle (us)", [&](const Traces& r) { return Us(Median(r.lcd_e.Periods(within))); });
  std::printf("SCL edges: host %zu, arm %zu\n", host.scl.edges.size(), arm.scl.edges.size());
  std::printf("| Figure | host | arm | host/arm |\n|---|---|---|---|\n");
  for (const Figure& f : figures)
    std::printf("| %s | %.2f | %.2f | %.2f |\n", f.name.c_str(), f.host, f.arm, f.arm > 0 ? f.host / f.arm : 0.0);
}

}  // namespace
