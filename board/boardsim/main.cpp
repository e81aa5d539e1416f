// boardsim: runs a program on the virtual board.
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <iostream>
#include <thread>

#include "catalogue/quote.h"
#include "engine/gdb_server.h"
#include "eth_front.h"
#include "lcd_view.h"
#include "monitor.h"
#include "run_control.h"
#include "options.h"
#include "scenario.h"
#include "session.h"
#include "term_keys.h"
#include "trace_front.h"
#include "uart_front.h"
#include "vcd_recorder.h"
#include "web_front.h"

namespace {
// The handler does no more than set this flag, which is about all a signal handler may portably
// do. The free run polls it between slices, and the debugger run gets its address.
volatile std::sig_atomic_t g_interrupted = 0;
void OnSignal(int) { g_interrupted = 1; }

std::string ExeDir() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  // Without a readable /proc/self/exe the current directory stands in.
  return ec ? std::string(".") : p.parent_path().string();
}

// @TMP@ of a scenario's header: BOARDSIM_TMP when set (the test harness's
// working folder, kept), else a fresh folder under the system's temporary
// folder, removed at exit.
class ScratchFolder {
 public:
  bool Make(std::string& error) {
    if (const char* given = std::getenv("BOARDSIM_TMP"); given && *given) {
      path_ = given;
      return true;
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "boardsim-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
      error = std::string("cannot make a scratch folder for the scenario's @TMP@: ") + std::strerror(errno);
      return false;
    }
    path_ = made_ = pattern;
    return true;
  }
  const std::string& Path() const { return path_; }
  ~ScratchFolder() {
    std::error_code ec;
    if (!made_.empty()) std::filesystem::remove_all(made_, ec);
  }

 private:
  std::string path_, made_;
};

// The scenario commands as the runner itself knows them, so the list never drifts.
void PrintScenarioCommands(const std::string& program_dir) {
  board::SessionOptions options;
  options.program_dir = program_dir;
  std::string error;
  auto session = board::Session::Create(options, error);
  if (!session) {
    std::cout << "scenario commands: see README.md (" << error << ")\n";
    return;
  }
  board::ScenarioRunner runner(*session);
  std::cout << "scenario commands (README.md gives their defaults):\n";
  std::istringstream table(board::CommandTable(runner.Commands()));
  for (std::string line; std::getline(table, line);) std::cout << "  " << line << "\n";
}
}  // namespace

int main(int argc, char** argv) {
  using namespace board;
  Options options;
  std::string error;
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (!ParseOptions(args, options, error)) {
    std::cerr << "boardsim: " << BoundedLine(error) << "\n";
    return 2;
  }
  // A scenario's header line gives its program and options; the command line adds to them and overrides them.
  ScratchFolder scratch;
  if (options.script && !options.help && !std::filesystem::is_directory(*options.script)) {
    std::ifstream in(*options.script);
    std::string first;
    std::getline(in, first);
    if (first.rfind("#!", 0) == 0) {
      const bool needs_tmp = first.find("@TMP@") != std::string::npos || first.find("@STATE@") != std::string::npos;
      if (needs_tmp && !scratch.Make(error)) {
        std::cerr << "boardsim: " << error << "\n";
        return 2;
      }
      const auto header = ScriptHeader(first, scratch.Path(), error);
      Options merged;
      if (!header || !ParseOptions(*header, merged, error) || !ParseOptions(args, merged, error)) {
        std::cerr << "boardsim: " << *options.script << ":1: " << BoundedLine(error) << "\n";
        return 2;
      }
      options = std::move(merged);
    }
  }
  if (!options.help && !CheckOptions(options, error)) {
    std::cerr << "boardsim: " << BoundedLine(error) << "\n";
    return 2;
  }
  if (options.help) {
    std::cout << Usage() << "faults:\n";
    for (const FaultInfo& f : FaultSet::Known()) std::cout << "  " << f.name << "  " << f.what << "\n";
    std::cout << "probes (--probe, expect-pin): " << Board().ProbeNames() << "\n";
    PrintScenarioCommands(ExeDir());
    return 0;
  }
  options.session.program_dir = ExeDir();
  auto session = Session::Create(options.session, error);
  if (!session) {
    std::cerr << "boardsim: " << error << "\n";
    return 2;
  }
  std::unique_ptr<ScenarioRunner> runner;
  if (options.script) {
    runner = std::make_unique<ScenarioRunner>(*session);
    if (!runner->Load(*options.script, error)) {
      std::cerr << "boardsim: " << error << "\n";
      return 2;
    }
  }
  auto trace = TraceFront::Start(options, session->GetBoard(), error);
  if (!trace) {
    std::cerr << "boardsim: " << error << "\n";
    return 2;
  }
  const bool realtime = options.realtime.value_or(!options.run_for);
  RunControl control(realtime ? 1.0 : 0.0);
  std::unique_ptr<Monitor> monitor;
  if (options.monitor) {
    monitor = Monitor::Start(*options.monitor, *session, control, error);
    if (!monitor) {
      std::cerr << "boardsim: " << error << "\n";
      return 2;
    }
  }
  auto serial = SerialFront::Start(options, *session, error);
  if (!serial) {
    std::cerr << "boardsim: " << error << "\n";
    return 2;
  }
  auto eth = EthFront::Start(options, *session, error);
  if (!eth) {
    std::cerr << "boardsim: " << error << "\n";
    return 2;
  }
  std::unique_ptr<VcdRecorder> vcd;
  if (options.vcd) {
    vcd = VcdRecorder::Start(session->GetBoard(), *options.vcd, options.probes, error);
    if (!vcd) {
      std::cerr << "boardsim: " << error << "\n";
      return 2;
    }
  } else if (!options.probes.empty()) {
    std::cerr << "boardsim: --probe " << options.probes.front() << " needs --vcd FILE to record into\n";
    return 2;
  }
  std::unique_ptr<WebFront> web;
  if (options.web) {
    web = WebFront::Start(*options.web, *session, std::cerr, error);
    if (!web) {
      std::cerr << "boardsim: " << error << "\n";
      return 2;
    }
    web->SetRunControl(control);
    std::cerr << "boardsim: the board is at http://" << options.web->host << ":" << options.web->port << "/\n";
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  std::unique_ptr<LcdTermView> lcd_view;
  // A run in the terminal's foreground shows the board unless something else needs the terminal;
  // in the background (`boardsim ... &`) it would be stopped for taking the terminal's keys.
  const bool quiet_by_default = options.lcd.empty() && !options.script && !options.gdb_port && options.uart1 != "stdio";
  const bool foreground = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO) && tcgetpgrp(STDIN_FILENO) == getpgrp();
  const bool live = options.lcd == "term" || (quiet_by_default && foreground);
  if (quiet_by_default && !live && !options.web && isatty(STDERR_FILENO))
    std::cerr << "boardsim: running without a view (--lcd term shows the LCD, --web PORT the board in a browser); "
                 "Ctrl-C or kill stops it\n";
  if (live) lcd_view = std::make_unique<LcdTermView>(session->GetBoard(), std::cout, [] { return TerminalSize(STDOUT_FILENO); });

  int status = 0;
  const SimTime total = options.run_for.value_or(~SimTime{0});
  const SimTime start = session->Now();
  // A debugger holds the run first; when it detaches, the run goes on as without it.
  // --run-for counts the time the program ran under the debugger too.
  bool go_on = true;
  GdbRun gdb_run{options.run_for ? std::optional<SimTime>(start + total) : std::nullopt, realtime, &g_interrupted};
  if (options.gdb_port && !ServeGdb(session->GetEngine(), *options.gdb_port, gdb_run, error)) {
    if (!error.empty()) {
      std::cerr << "boardsim: " << error << "\n";
      return 2;
    }
    go_on = false;
  }
  if (!go_on) {
    // The debugger killed the program or hung up.
  } else if (runner) {
    std::string failure;
    if (!runner->Run(failure)) {
      std::cerr << "boardsim: FAILED " << failure << "\n";
      status = 1;
    }
  } else {
    // Keys only for a free run, and only once a debugger has let go of the terminal.
    std::unique_ptr<TermKeys> keys;
    if (lcd_view) {
      keys = std::make_unique<TermKeys>(session->GetBoard(), STDIN_FILENO, options.uart1 == "stdio");
      keys->SetRunControl(control);
      lcd_view->SetFooter(keys->Footer());
    }
    // With a TAP the board answers within a millisecond of the wall clock.
    const SimTime slice = eth->HasTap() ? Millis(1) : Millis(20);
    while (!g_interrupted && !(keys && keys->QuitAsked()) && session->Now() - start < total) {
      if (monitor) monitor->Poll();
      if (control.Paused()) {
        // Simulated time stands still; the page and the keys are still served.
        if (web) web->Poll();
        if (lcd_view) lcd_view->Refresh();
        eth->WaitUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(10));
      } else {
        const SimTime step = control.Allowed(session->Now(), std::min(slice, total - (session->Now() - start)));
        if (!session->RunFor(step)) {
          std::cerr << "boardsim: " << session->StopReason() << "\n";
          status = 1;
          break;
        }
        control.Ran(session->Now());
        if (const auto due = control.WallFor(session->Now())) eth->WaitUntil(*due);
      }
      if (!session->StopReason().empty()) {
        std::cerr << "boardsim: " << session->StopReason() << "\n";
        status = 1;
        break;
      }
      if (keys) {
        keys->Poll();
        lcd_view->SetFooter(keys->Footer());
      }
    }
  }
  if (lcd_view) lcd_view->Final();
  // The screen's outputs are written even when one of them, or the run, failed.
  for (const std::string& problem : WriteLcdExitOutputs(*session, options, std::cout)) {
    std::cerr << "boardsim: " << problem << "\n";
    status = status ? status : 2;
  }
  if (vcd && !vcd->Finish(error)) {
    std::cerr << "boardsim: " << error << "\n";
    status = status ? status : 2;
  }
  if (!session->SaveState(error)) {
    std::cerr << "boardsim: " << error << "\n";
    status = status ? status : 2;
  }
  std::cerr << "boardsim: " << session->Status() << "\n";
  return status;
}
