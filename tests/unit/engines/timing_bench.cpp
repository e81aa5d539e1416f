// The firmware's timing-sensitive figures on both engines, side by side:
// what the host engine's charges are calibrated against. Printed, never
// asserted. Run with `cmake --build --preset host --target timing_bench`, or
//   unit_tests --gtest_also_run_disabled_tests --gtest_filter='TimingBench.*'
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "arm_images.h"
#include "board.h"
#include "engine/arm_engine.h"
#include "engine/host_engine.h"
#include "engine/program.h"
#include "models/arinc429_line.h"
#include "models/ds1339.h"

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

// One program's run on one engine: the edges of each watched line.
struct Watched {
  std::map<std::string, Trace> lines;
  std::map<std::string, std::vector<uint8_t>> symbols;
  const Trace& operator[](const std::string& name) const { return lines.at(name); }
};

// `setup` acts on the board `setup_at` into the run (0: before the program starts); the bytes of each
// symbol in `symbols` are read at the end.
Watched RunOn(const std::string& engine_name, const std::string& program_name, SimTime span,
              const std::vector<std::string>& probes, const std::function<void(Board&)>& setup = {},
              SimTime setup_at = 0, const std::vector<std::string>& symbols = {}) {
  board::BoardConfig config;
  config.func_board = program_name == "boardcheck-func";
  config.cpu_timing = board::CpuTiming::kChip;
  Board board(config);
  Watched run;
  board::Clock& clock = board.GetClock();
  for (const std::string& name : probes) {
    Trace& trace = run.lines[name];
    EXPECT_TRUE(board.WatchProbe(name, [&clock, &trace](bool l) { trace.Add(clock.Now(), l); })) << name;
  }
  if (setup && setup_at == 0) setup(board);
  std::string error;
  std::unique_ptr<board::Engine> engine;
  std::unique_ptr<board::SharedObjectProgram> program;
  if (engine_name == "arm") {
    engine = board::ArmEngine::Load(board, board::ArmImagePath(program_name), error);
  } else {
    program = board::SharedObjectProgram::Load(BOARD_BIN_DIR "/" + program_name + ".so", error);
    if (program) engine = std::make_unique<board::HostEngine>(board, *program);
  }
  EXPECT_TRUE(engine) << error;
  if (!engine) return run;
  if (setup && setup_at > 0) {
    engine->RunFor(setup_at);
    setup(board);
  }
  engine->RunFor(span - setup_at);
  for (const std::string& name : symbols) run.symbols[name] = engine->ReadSymbolBytes(name).value_or(std::vector<uint8_t>{});
  return run;
}

// The first half-wave of melody 1's first note.
double FirstHalfWave(const Watched& r) {
  const std::vector<SimTime> highs = r["PB2"].Phases(true, board::Millis(10));
  return highs.empty() ? 0 : static_cast<double>(highs.front());
}

// A melody's tone: each half-wave is delay(10 * (1000000 / f)) passes, f the note's frequency in Hz
// (the first entry of the table `melody`, little-endian).
double DelayPass(const Watched& r) {
  const std::vector<uint8_t>& m = r.symbols.at("melody");
  if (m.size() < 4) return 0;
  const uint32_t f = m[0] | m[1] << 8 | m[2] << 16 | static_cast<uint32_t>(m[3]) << 24;
  const double passes = 10.0 * (1000000 / f);
  return FirstHalfWave(r) / passes;
}

void Loopbacks(Board& b) {
  b.Get<board::Arinc429Connector>("arinc3").SetLoopback(true);
  b.Get<board::Arinc429Connector>("arinc4").SetLoopback(true);
}
// The alarm flag up, as at the alarm's time: the next check of it plays melody 1.
void AlarmFired(Board& b) { b.Find<board::Ds1339>()->SetStatusFlags(board::Ds1339::kA1f); }

// arincloop's Delay is not delay(): the host engine charges its NOPs the pass the program states.
TEST(EngineTiming, ArincloopEchoCycleIsTheSameOnBothEngines) {
  SKIP_UNLESS_ARM_IMAGE(board::ArmImagePath("arincloop"));
  const std::vector<std::string> lines{"PC9"};
  const Watched host = RunOn("host", "arincloop", board::Millis(100), lines, Loopbacks);
  const Watched arm = RunOn("arm", "arincloop", board::Millis(100), lines, Loopbacks);
  const double host_cycle = Median(host["PC9"].Periods(board::Millis(50)));
  const double arm_cycle = Median(arm["PC9"].Periods(board::Millis(50)));
  ASSERT_GT(arm_cycle, 0);
  EXPECT_NEAR(host_cycle / arm_cycle, 1.0, 0.05) << "host " << Us(host_cycle) << " us, arm " << Us(arm_cycle) << " us";
}

TEST(TimingBench, DISABLED_BothEngines) {
  const SimTime span = board::Seconds(8);
  const std::vector<std::string> func_lines{"I2C_SCL", "PF13"};
  const Watched host_func = RunOn("host", "boardcheck-func", span, func_lines);
  const Watched arm_func = RunOn("arm", "boardcheck-func", span, func_lines);
  const Watched host_tone = RunOn("host", "boardcheck-func", board::Seconds(12), {"PB2"}, AlarmFired, board::Seconds(10), {"melody"});
  const Watched arm_tone = RunOn("arm", "boardcheck-func", board::Seconds(12), {"PB2"}, AlarmFired, board::Seconds(10), {"melody"});
  const std::vector<std::string> arinc_lines{"PC9"};
  const Watched host_arinc = RunOn("host", "arincloop", board::Millis(200), arinc_lines, Loopbacks);
  const Watched arm_arinc = RunOn("arm", "arincloop", board::Millis(200), arinc_lines, Loopbacks);
  const SimTime within = board::Micros(500);
  std::vector<Figure> figures;
  auto add = [&](const std::string& name, const Watched& host, const Watched& arm, const std::function<double(const Watched&)>& f) {
    figures.push_back(Figure{name, f(host), f(arm)});
  };
  add("delay() pass (cycles), from a melody's tone", host_tone, arm_tone, DelayPass);
  add("Melody 1's first half-wave (us)", host_tone, arm_tone, [&](const Watched& r) { return Us(FirstHalfWave(r)); });
  add("arincloop echo cycle (us)", host_arinc, arm_arinc,
      [&](const Watched& r) { return Us(Median(r["PC9"].Periods(board::Millis(50)))); });
  add("I2C SCL period (us)", host_func, arm_func, [&](const Watched& r) { return Us(Median(r["I2C_SCL"].Periods(within))); });
  add("I2C SCL shortest high (us)", host_func, arm_func,
      [&](const Watched& r) { return Us(Least(r["I2C_SCL"].Phases(true, within))); });
  add("I2C SCL shortest low (us)", host_func, arm_func,
      [&](const Watched& r) { return Us(Least(r["I2C_SCL"].Phases(false, within))); });
  add("LCD E pulse (us)", host_func, arm_func, [&](const Watched& r) { return Us(Median(r["PF13"].Phases(true, within))); });
  add("LCD E cycle (us)", host_func, arm_func, [&](const Watched& r) { return Us(Median(r["PF13"].Periods(within))); });
  std::printf("edges (host/arm): SCL %zu/%zu, PB2 %zu/%zu, PC9 %zu/%zu\n", host_func["I2C_SCL"].edges.size(),
              arm_func["I2C_SCL"].edges.size(), host_tone["PB2"].edges.size(), arm_tone["PB2"].edges.size(),
              host_arinc["PC9"].edges.size(), arm_arinc["PC9"].edges.size());
  std::printf("| Figure | host | arm | host/arm |\n|---|---|---|---|\n");
  for (const Figure& f : figures)
    std::printf("| %s | %.2f | %.2f | %.2f |\n", f.name.c_str(), f.host, f.arm, f.arm > 0 ? f.host / f.arm : 0.0);
}

}  // namespace
