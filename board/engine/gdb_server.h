// A GDB remote-protocol server for the ARM engine: one debugger over TCP on
// the loopback interface, with the registers gdb knows for an M-profile core
// (r0-r15, xpsr), memory (flash and RAM), software breakpoints, step,
// continue and interrupt. While the debugger holds the program, simulated
// time stands still; a continue runs until a breakpoint, Ctrl-C, or the end
// of the run (the debugger is told the program exited). Not offered:
// watchpoints and hardware breakpoints (the empty "not supported" answer),
// peripheral memory (reads there have side effects), non-stop mode.
#pragma once
#include <csignal>
#include <memory>
#include <optional>
#include <string>

#include "arm_engine.h"

namespace board {

// How a debugger's continue runs.
struct GdbRun {
  std::optional<SimTime> end;  // the run ends at this simulated time (--run-for)
  bool realtime = false;       // paced to the wall clock, as on the board
  const volatile std::sig_atomic_t* interrupted = nullptr;  // boardsim was told to stop
};

class GdbServer {
 public:
  enum class End { kDetached, kKilled, kHungUp, kRunOver, kInterrupted };

  // Listens on the port; nullptr and a message when it cannot.
  static std::unique_ptr<GdbServer> Listen(ArmEngine& engine, int port, const GdbRun& run, std::string& error);
  ~GdbServer();
  GdbServer(const GdbServer&) = delete;
  GdbServer& operator=(const GdbServer&) = delete;

  // Waits for the debugger, then serves it until it detaches, kills the
  // program or hangs up. The program starts held at its reset vector.
  End Serve(std::string& error);

 private:
  class Socket;
  GdbServer(ArmEngine& engine, const GdbRun& run, std::unique_ptr<Socket> listener);
  bool Interrupted() const { return run_.interrupted && *run_.interrupted; }
  bool ReadPacket(std::string& packet);
  void Send(const std::string& payload);
  // The reply to one packet; empty: not supported. Sets end_ on k and D.
  std::string Handle(const std::string& packet);
  std::string Continue();
  std::string StopReply() const;
  std::string ReadRegisters();
  std::string ReadMemory(const std::string& args);
  std::string WriteMemory(const std::string& args);

  ArmEngine& engine_;
  GdbRun run_;
  std::unique_ptr<Socket> listener_;
  std::unique_ptr<Socket> peer_;
  bool ack_ = true;
  int last_signal_ = 5;  // SIGTRAP
  std::optional<End> end_;
};

// boardsim's --gdb: serves a debugger on the port before the run goes on.
// false when boardsim should end (killed, hung up, the run is over, or error set).
bool ServeGdb(Engine& engine, int port, const GdbRun& run, std::string& error);

}  // namespace board
