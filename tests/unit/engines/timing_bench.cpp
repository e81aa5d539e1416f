// The firmware's timing-sensitive figures on both engines, side by side:
// what the host engine's charges are calibrated against. Printed, never
// asserted. Run with `cmake --build --preset host --target timing_bench`, or
//   unit_tests --gtest_also_run_disabled_tests --gtest_filter='TimingBench.*'
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "arm_images.h"
#include "board.h"
#include "boardsim/trace_front.h"
#include "engine/arm_engine.h"
#include "engine/host_engine.h"
#include "engine/program.h"
#include "models/arinc429_line.h"
#include "models/ds1339.h"
#include "models/nand_flash.h"
#include "models/sd_image.h"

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

// Something done to the board `at` into the run (0: before the program starts).
struct Timed {
  SimTime at;
  std::function<void(Board&)> act;
};

// What a run watches and does besides running the program.
struct RunSetup {
  std::vector<std::string> probes = {};           // lines whose edges are kept
  std::vector<Timed> actions = {};                // in any order
  std::vector<std::string> symbols = {};          // read at the end
  std::vector<std::string> traces = {};           // trace kinds kept with their times ("spi", "bus:SSP1")
  std::shared_ptr<board::SdImage> sd_image = {};  // a card in the microSD socket (none: empty)
  bool idle_skip = true;                          // off: every pass of a waiting loop runs, as on the chip
};

// One program's run on one engine: the edges of each watched line, the watchdog's reloads, the NAND
// chip's bus cycles and the trace lines asked for, each with its time.
struct Watched {
  std::map<std::string, Trace> lines;
  std::map<std::string, std::vector<uint8_t>> symbols;
  std::vector<SimTime> reloads;
  std::vector<std::pair<SimTime, std::string>> nand, trace;
  SimTime watchdog_period = 0;  // as the program set it, at the end
  std::vector<board::ResetRecord> resets;
  const Trace& operator[](const std::string& name) const { return lines.at(name); }
};

Watched RunOn(const std::string& engine_name, const std::string& program_name, SimTime span,
              const RunSetup& setup) {
  board::BoardConfig config;
  config.func_board = program_name == "boardcheck-func";
  config.cpu_timing = board::CpuTiming::kChip;
  config.sd_image = setup.sd_image;
  Board board(config);
  Watched run;
  board::Clock& clock = board.GetClock();
  for (const std::string& name : setup.probes) {
    Trace& trace = run.lines[name];
    EXPECT_TRUE(board.WatchProbe(name, [&clock, &trace](bool l) { trace.Add(clock.Now(), l); })) << name;
  }
  board.GetIwdg().OnReload([&clock, &run] { run.reloads.push_back(clock.Now()); });
  if (auto* nand = board.Find<board::NandFlash>())
    nand->OnCycle([&clock, &run](const std::string& what) { run.nand.emplace_back(clock.Now(), what); });
  std::string error;
  for (const std::string& what : setup.traces) EXPECT_TRUE(board::SetTrace(board, what, true, error)) << error;
  if (!setup.traces.empty())
    board.Trace().SetSink([&clock, &run](const std::string& line) { run.trace.emplace_back(clock.Now(), line); });
  std::vector<Timed> actions = setup.actions;
  std::stable_sort(actions.begin(), actions.end(), [](const Timed& a, const Timed& b) { return a.at < b.at; });
  auto next = actions.begin();
  for (; next != actions.end() && next->at == 0; ++next) next->act(board);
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
  engine->Idle().SetEnabled(setup.idle_skip);
  for (; next != actions.end(); ++next) {
    engine->RunUntil(next->at);
    next->act(board);
  }
  engine->RunUntil(span);
  for (const std::string& name : setup.symbols)
    run.symbols[name] = engine->ReadSymbolBytes(name).value_or(std::vector<uint8_t>{});
  run.watchdog_period = board.GetIwdg().Timeout();
  run.resets = board.Resets();
  return run;
}

// The same run on both engines.
struct Runs {
  Watched host, arm;
};
Runs RunBoth(const std::string& program_name, SimTime span, const RunSetup& setup) {
  return Runs{RunOn("host", program_name, span, setup), RunOn("arm", program_name, span, setup)};
}

// Button presses one after another, the last at `last`: each held `hold`, as long again to the next.
std::vector<Timed> Presses(SimTime last, SimTime hold, const std::vector<board::Button>& buttons) {
  std::vector<Timed> out;
  for (size_t i = 0; i < buttons.size(); i++)
    out.push_back(Timed{last - (buttons.size() - 1 - i) * 2 * hold,
                        [b = buttons[i], hold](Board& bd) { bd.GetButtons().Tap(b, hold); }});
  return out;
}
std::vector<Timed> operator+(std::vector<Timed> a, const std::vector<Timed>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The menus' timetable. A press is taken once it has lasted 100 ms and the main loop looks again,
// and so is the release: boardcheck's passes take microseconds, but a redraw of its menu holds one
// for tens of milliseconds, so presses last 200 ms, as long again to the next. The function
// board's passes take up to 310 ms (the sampler's series for about ten seconds after the start,
// the readouts' refresh in the board-functions menu): its presses last 700 ms.
using board::Button;
constexpr SimTime kPress = board::Millis(200), kFuncPress = board::Millis(700);
// boardcheck: idle at the main menu from its first reload (4.9 s) on, then to the NAND window (the
// tenth entry) and its erase, write and read entries (the read shows three screens of a second).
constexpr SimTime kIdleFrom = board::Seconds(5), kMainMenuFrom = board::Millis(5500);
constexpr SimTime kNandAt = kMainMenuFrom + 9 * 2 * kPress, kEraseAt = kNandAt + board::Seconds(2),
                  kWriteAt = kEraseAt + board::Millis(1200), kReadAt = kWriteAt + board::Millis(1600);
std::vector<Timed> NandWindow() {
  std::vector<Button> to_nand(9, Button::kDown);
  to_nand.push_back(Button::kSelect);
  return Presses(kNandAt, kPress, to_nand) +
         Presses(kEraseAt, kPress, {Button::kDown, Button::kDown, Button::kSelect}) +
         Presses(kWriteAt, kPress, {Button::kDown, Button::kSelect}) +
         Presses(kReadAt, kPress, {Button::kUp, Button::kUp, Button::kSelect});
}
// boardcheck-func: the board-functions menu (first entry) once the main loop runs (5.2 s); its
// readouts measured after the sampler's series; the microSD window five entries down.
constexpr SimTime kBoardFunctionsAt = board::Seconds(6), kReadoutsFrom = board::Seconds(17),
                  kMenuSpan = board::Seconds(20), kMicroSdAt = kBoardFunctionsAt + 6 * 2 * kFuncPress;
std::vector<Timed> OpenBoardFunctions() { return Presses(kBoardFunctionsAt, kFuncPress, {Button::kSelect}); }
std::vector<Timed> OpenMicroSd() {
  return OpenBoardFunctions() + Presses(kMicroSdAt, kFuncPress,
                                        {Button::kDown, Button::kDown, Button::kDown, Button::kDown, Button::kDown,
                                         Button::kSelect});
}

// A fresh formatted card image in a temporary folder, removed at the end.
class CardImage {
 public:
  CardImage() : dir_(std::filesystem::temp_directory_path() / ("timing_bench_" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(dir_);
    std::string error;
    image = board::SdImage::Create((dir_ / "card.img").string(), 8ull << 20, error);
    EXPECT_TRUE(image) << error;
  }
  ~CardImage() { std::filesystem::remove_all(dir_); }
  std::shared_ptr<board::SdImage> image;

 private:
  std::filesystem::path dir_;
};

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

// Main-loop passes, watchdog reload to reload, of those that start in [from, to).
std::vector<SimTime> Passes(const Watched& r, SimTime from, SimTime to) {
  std::vector<SimTime> out;
  for (size_t i = 0; i + 1 < r.reloads.size(); i++)
    if (r.reloads[i] >= from && r.reloads[i] < to) out.push_back(r.reloads[i + 1] - r.reloads[i]);
  return out;
}

// A NAND operation from its first command latch (`latch`, e.g. "C 60") at or after `after` to its last
// bus cycle: the next operation's first latch or a pause of over 5 ms ends it.
double NandOperation(const Watched& r, const std::string& latch, SimTime after) {
  auto starts = [](const std::string& what) {
    return what == "C 00" || what == "C 60" || what == "C 80" || what == "C 90";
  };
  for (size_t i = 0; i < r.nand.size(); i++) {
    if (r.nand[i].first < after || r.nand[i].second != latch) continue;
    size_t j = i;
    while (j + 1 < r.nand.size() && r.nand[j + 1].first - r.nand[j].first <= board::Millis(5) &&
           !starts(r.nand[j + 1].second))
      j++;
    return static_cast<double>(r.nand[j].first - r.nand[i].first);
  }
  return 0;
}

// The two longest passes from `after` on, in their order.
std::array<SimTime, 2> LongestPasses(const Watched& r, SimTime after) {
  std::vector<std::pair<SimTime, size_t>> passes;  // length, index
  const std::vector<SimTime> all = Passes(r, after, r.reloads.empty() ? 0 : r.reloads.back());
  for (size_t i = 0; i < all.size(); i++) passes.emplace_back(all[i], i);
  std::sort(passes.begin(), passes.end(), std::greater<>());
  if (passes.size() < 2) return {0, 0};
  return passes[0].second < passes[1].second ? std::array{passes[0].first, passes[1].first}
                                             : std::array{passes[1].first, passes[0].first};
}

// The longest pause of a line from `after` on, edge to edge.
double LongestGap(const Trace& line, SimTime after) {
  SimTime longest = 0;
  for (size_t i = 0; i + 1 < line.edges.size(); i++)
    if (line.edges[i].first >= after) longest = std::max(longest, line.edges[i + 1].first - line.edges[i].first);
  return static_cast<double>(longest);
}

// The SSP's work from `after` on: from the first access to SSP1's registers (traced bus:SSP1) to the
// last one before a pause of over 20 ms. The driver polls the status for every byte it sends.
double SspWork(const Watched& r, SimTime after) {
  SimTime first = 0, last = 0;
  bool started = false;
  for (const auto& [t, line] : r.trace) {
    if (t < after || line.find(" SSP1: ") == std::string::npos) continue;
    if (started && t - last > board::Millis(20)) break;
    if (!started) first = t;
    started = true;
    last = t;
  }
  return static_cast<double>(last - first);
}

// arincloop's Delay is not delay(): the host engine charges its NOPs the pass the program states.
TEST(EngineTiming, ArincloopEchoCycleIsTheSameOnBothEngines) {
  SKIP_UNLESS_ARM_IMAGE(board::ArmImagePath("arincloop"));
  const Runs r = RunBoth("arincloop", board::Millis(100), {.probes = {"PC9"}, .actions = {{0, Loopbacks}}});
  const double host_cycle = Median(r.host["PC9"].Periods(board::Millis(50)));
  const double arm_cycle = Median(r.arm["PC9"].Periods(board::Millis(50)));
  ASSERT_GT(arm_cycle, 0);
  EXPECT_NEAR(host_cycle / arm_cycle, 1.0, 0.05) << "host " << Us(host_cycle) << " us, arm " << Us(arm_cycle) << " us";
}

// The NAND driver's page loops: a byte through the window is not a port library access.
TEST(EngineTiming, NandPageProgramAndReadLastTheSameOnBothEngines) {
  SKIP_UNLESS_ARM_IMAGE(board::ArmImagePath("boardcheck"));
  const Runs r = RunBoth("boardcheck", kReadAt + board::Seconds(1), {.actions = NandWindow()});
  for (const auto& [latch, after] : {std::pair{"C 80", kWriteAt}, std::pair{"C 00", kReadAt}}) {
    const double host = NandOperation(r.host, latch, after), arm = NandOperation(r.arm, latch, after);
    ASSERT_GT(arm, 0) << latch;
    EXPECT_NEAR(host / arm, 1.0, 0.1) << latch << ": host " << Us(host) << " us, arm " << Us(arm) << " us";
  }
}

TEST(TimingBench, DISABLED_BothEngines) {
  const Runs func = RunBoth("boardcheck-func", board::Seconds(8), {.probes = {"I2C_SCL", "PF13"}});
  const Runs tone = RunBoth("boardcheck-func", board::Seconds(12),
                            {.probes = {"PB2"}, .actions = {{board::Seconds(10), AlarmFired}}, .symbols = {"melody"}});
  const Runs arinc = RunBoth("arincloop", board::Millis(200), {.probes = {"PC9"}, .actions = {{0, Loopbacks}}});
  // The function board: the board-functions menu opened at once, its readouts measured once the
  // sampler's start-up series is over (its passes read the DS1339 and the barometer too).
  const Runs menu = RunBoth("boardcheck-func", kMenuSpan, {.actions = OpenBoardFunctions()});
  // The microSD window: with an SDHC card, and with the socket empty.
  const CardImage card;
  const Runs sd = RunBoth("boardcheck-func", kMicroSdAt + board::Seconds(2),
                          {.actions = OpenMicroSd(), .traces = {"bus:SSP1"}, .sd_image = card.image});
  const Runs sd_error =
      RunBoth("boardcheck-func", kMicroSdAt + board::Seconds(7), {.probes = {"PF13"}, .actions = OpenMicroSd()});
  // boardcheck idle at its main menu, then the NAND window: erase, write, read. Every pass runs,
  // as on the chip (idle skipping would leave most of them out).
  const Runs nand = RunBoth("boardcheck", kReadAt + board::Seconds(4), {.actions = NandWindow(), .idle_skip = false});
  const SimTime within = board::Micros(500);
  std::vector<Figure> figures;
  auto add = [&](const std::string& name, const Runs& runs, const std::function<double(const Watched&)>& f) {
    figures.push_back(Figure{name, f(runs.host), f(runs.arm)});
  };
  add("delay() pass (cycles), from a melody's tone", tone, DelayPass);
  add("Melody 1's first half-wave (us)", tone, [&](const Watched& r) { return Us(FirstHalfWave(r)); });
  add("arincloop echo cycle (us)", arinc,
      [&](const Watched& r) { return Us(Median(r["PC9"].Periods(board::Millis(50)))); });
  add("I2C SCL period (us)", func, [&](const Watched& r) { return Us(Median(r["I2C_SCL"].Periods(within))); });
  add("I2C SCL shortest high (us)", func,
      [&](const Watched& r) { return Us(Least(r["I2C_SCL"].Phases(true, within))); });
  add("I2C SCL shortest low (us)", func,
      [&](const Watched& r) { return Us(Least(r["I2C_SCL"].Phases(false, within))); });
  add("LCD E pulse (us)", func, [&](const Watched& r) { return Us(Median(r["PF13"].Phases(true, within))); });
  add("LCD E cycle (us)", func, [&](const Watched& r) { return Us(Median(r["PF13"].Periods(within))); });
  add("Readouts refresh: a pass of the board-functions menu, reload to reload (ms)", menu,
      [&](const Watched& r) { return Us(Median(Passes(r, kReadoutsFrom, kMenuSpan))) / 1000; });
  add("SD_Init, SDHC card: first to last SSP1 access (ms)", sd,
      [&](const Watched& r) { return Us(SspWork(r, kMicroSdAt)) / 1000; });
  add("NAND block erase: 60h latch to the status read (us)", nand,
      [&](const Watched& r) { return Us(NandOperation(r, "C 60", kEraseAt)); });
  add("NAND page program, 2112 bytes: 80h latch to the status read (us)", nand,
      [&](const Watched& r) { return Us(NandOperation(r, "C 80", kWriteAt)); });
  add("NAND page read, 2112 bytes: 00h latch to the last byte (us)", nand,
      [&](const Watched& r) { return Us(NandOperation(r, "C 00", kReadAt)); });
  add("boardcheck idle at its main menu: main-loop pass, reload to reload (us)", nand,
      [&](const Watched& r) { return Us(Median(Passes(r, kIdleFrom, kMainMenuFrom))); });
  add("microSD error, empty socket: SD_Init's pass, reload to reload (ms)", sd_error,
      [&](const Watched& r) { return Us(LongestPasses(r, kMicroSdAt)[0]) / 1000; });
  add("microSD error: the pass of its delay(10000000), reload to reload (ms)", sd_error,
      [&](const Watched& r) { return Us(LongestPasses(r, kMicroSdAt)[1]) / 1000; });
  add("microSD error text on screen: delay(10000000), LCD write to LCD write (ms)", sd_error,
      [&](const Watched& r) { return Us(LongestGap(r["PF13"], kMicroSdAt)) / 1000; });
  add("Watchdog period as boardcheck sets it (ms)", sd_error,
      [&](const Watched& r) { return Us(static_cast<double>(r.watchdog_period)) / 1000; });
  for (const Figure& f : figures) EXPECT_TRUE(f.host > 0 && f.arm > 0) << f.name << ": not measured";
  for (const Runs* runs : {&func, &tone, &arinc, &menu, &sd, &sd_error, &nand})
    for (const Watched* r : {&runs->host, &runs->arm})
      for (const board::ResetRecord& reset : r->resets)
        ADD_FAILURE() << "a chip reset at " << Us(static_cast<double>(reset.at)) / 1000 << " ms: " << reset.cause;
  std::printf("edges (host/arm): SCL %zu/%zu, PB2 %zu/%zu, PC9 %zu/%zu; NAND cycles %zu/%zu, SSP1 accesses %zu/%zu\n",
              func.host["I2C_SCL"].edges.size(), func.arm["I2C_SCL"].edges.size(), tone.host["PB2"].edges.size(),
              tone.arm["PB2"].edges.size(), arinc.host["PC9"].edges.size(), arinc.arm["PC9"].edges.size(),
              nand.host.nand.size(), nand.arm.nand.size(), sd.host.trace.size(), sd.arm.trace.size());
  std::printf("| Figure | host | arm | host/arm |\n|---|---|---|---|\n");
  for (const Figure& f : figures)
    std::printf("| %s | %.2f | %.2f | %.2f |\n", f.name.c_str(), f.host, f.arm, f.arm > 0 ? f.host / f.arm : 0.0);
}

}  // namespace
