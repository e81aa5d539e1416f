// The Unicorn instruction-set emulator as the chip's core: Unicorn's
// Cortex-M0 model, which has the ARMv6-M instruction set of the Cortex-M1.
// Owns the uc_engine handle. Unicorn only executes instructions; memory
// checks, exceptions and the NVIC are the ARM engine's, told through the
// Listener from inside Run.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct uc_struct;

namespace board {

enum class CpuReg {
  R0, R1, R2, R3, R4, R5, R6, R7, R8, R9, R10, R11, R12, Sp, Lr, Pc,
  Xpsr, Msp, Psp, Control, Primask
};

class UnicornCpu {
 public:
  class Listener {
   public:
    // A translated block of instructions is about to run (Stop here: it does not).
    virtual void OnBlock(uint32_t addr, uint32_t size) = 0;
    // Every load and store, as the instruction makes it, before it happens;
    // OnUnmapped instead where no memory is mapped.
    virtual void OnAccess(bool write, uint32_t addr, unsigned size) = 0;
    virtual void OnUnmapped(bool write, uint32_t addr, unsigned size) = 0;
    // SVC, BKPT or an exception return (the core left PC at 0xFFFFFFFx).
    virtual void OnCpuException(uint32_t number) = 0;
    // The instruction at addr is next: one watched with SetCodeHook, or each one while stepping.
    virtual void OnCodeHook(uint32_t addr) = 0;
    virtual void OnStep(uint32_t addr) = 0;
    // Accesses to the regions mapped with MapIo.
    virtual uint32_t ReadIo(uint32_t addr, unsigned size) = 0;
    virtual void WriteIo(uint32_t addr, uint32_t value, unsigned size) = 0;

   protected:
    ~Listener() = default;
  };

  // Unicorn's numbers of the exceptions it reports.
  static constexpr uint32_t kExcSvc = 2, kExcBkpt = 7, kExcReturn = 8;

  enum class RunEnd { kStopped, kFetchUnmapped, kFetchProtected, kInvalidInstruction, kOther };

  static std::unique_ptr<UnicornCpu> Create(Listener& listener, std::string& error);
  ~UnicornCpu();
  UnicornCpu(const UnicornCpu&) = delete;
  UnicornCpu& operator=(const UnicornCpu&) = delete;

  // Code memory: readable and executable, kept in `memory` (page-sized).
  bool MapCode(uint32_t base, std::vector<uint8_t>& memory, std::string& error);
  // Every access goes to the listener's ReadIo/WriteIo.
  bool MapIo(uint32_t base, uint32_t size, std::string& error);

  uint32_t Get(CpuReg r) const;
  void Set(CpuReg r, uint32_t value);

  // Runs Thumb code from pc until a hook calls Stop or the core cannot go on.
  RunEnd Run(uint32_t pc, std::string& why);
  void Stop();
  // Translated code of [begin, end) is dropped (code changed, hooks changed).
  void Invalidate(uint32_t begin, uint32_t end);

  void SetCodeHook(uint32_t addr, bool on);
  void SetStepping(bool on, uint32_t code_begin, uint32_t code_end);

 private:
  UnicornCpu(Listener& listener) : listener_(listener) {}
  struct IoWindow {
    UnicornCpu* cpu;
    uint32_t base;
  };
  struct Hooks;  // Unicorn's callbacks, in the source
  friend struct Hooks;

  Listener& listener_;
  uc_struct* uc_ = nullptr;
  std::vector<std::unique_ptr<IoWindow>> windows_;
  std::map<uint32_t, size_t> code_hooks_;  // address -> hook handle
  size_t step_hook_ = 0;
};

}  // namespace board
