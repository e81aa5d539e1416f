// A GDB remote-protocol server for the ARM engine: one debugger over TCP on
// the loopback interface, with the registers gdb knows for an M-profile core
// (r0-r15, xpsr), memory (flash and RAM), software breakpoints, step,
// continue and interrupt. While the debugger holds the program, simulated
// time stands still. Not offered: watchpoints, hardware breakpoints,
// peripheral memory (reads there have side effects), non-stop mode.
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "arm_engine.h"

namespace board {

class GdbServer {
 public:
  enum class End { kDetached, kKilled, kHungUp };

  // Listens on the port; nullptr and a message when it cannot.
  static std::unique_ptr<GdbServer> Listen(ArmEngine& engine, int port, std::string& error);
  ~GdbServer();
  GdbServer(const GdbServer&) = delete;
  GdbServer& operator=(const GdbServer&) = delete;

  // Waits for the debugger, then serves it until it detaches, kills the
  // program or hangs up. The program starts held at its reset vector.
  End Serve(std::string& error);

 private:
  class Socket;
  GdbServer(ArmEngine& engine, std::unique_ptr<Socket> listener);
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
  std::unique_ptr<Socket> listener_;
  std::unique_ptr<Socket> peer_;
  bool ack_ = true;
  int last_signal_ = 5;  // SIGTRAP
  std::optional<End> end_;
};

// boardsim's --gdb: serves a debugger on the port before the run goes on.
// false when boardsim should end (killed, hung up, or error set).
bool ServeGdb(Engine& engine, int port, std::string& error);

}  // namespace board
